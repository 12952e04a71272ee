#include "platform/internal/pixelMemory.h"

#include <cstdlib>

#include <sys/mman.h>

namespace platform::internal {

namespace {

constexpr size_t kPage = 4096;
// A buffer of this many pages or more is mapped in one call: it is written whole right after.
constexpr size_t kManyPages = 16 * kPage;

uintptr_t pageUp(uintptr_t a)
{
    return (a + kPage - 1) / kPage * kPage;
}

} // namespace

void mapAtOnce(void* memory, size_t bytes)
{
    const uintptr_t begin = pageUp(reinterpret_cast<uintptr_t>(memory));
    const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) / kPage * kPage;
    // A system without it maps the pages as they are written.
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

void* allocatePixels(size_t bytes)
{
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    if (bytes >= kManyPages)
        mapAtOnce(p, bytes);
    return p;
}

void freePixels(void* memory)
{
    std::free(memory);
}

} // namespace platform::internal
