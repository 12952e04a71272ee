#include "platform/internal/pixelMemory.h"

#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>

// Linux 6.1; the C library's headers do not name it yet.
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace platform::internal {

namespace {

constexpr size_t kPage = 4096;
// The size of the system's large pages on x86-64.
constexpr size_t kLargePage = size_t(2) << 20;
// A buffer of this many pages or more is mapped in one call: it is written whole right after.
constexpr size_t kManyPages = 16 * kPage;
// What the C library keeps in front of a block it maps for itself.
constexpr size_t kBlockHeader = 16;

uintptr_t pageUp(uintptr_t a)
{
    return (a + kPage - 1) / kPage * kPage;
}

// The whole large pages within [begin, end) are given large pages at their first fault.
void adviseLargePages(uintptr_t begin, uintptr_t end)
{
    const uintptr_t first = (begin + kLargePage - 1) / kLargePage * kLargePage;
    const uintptr_t last = end / kLargePage * kLargePage;
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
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
    // A buffer a little short of whole large pages is given all of them. The C library maps a
    // block that large for itself, one page longer than asked for, and the system puts a mapping
    // of whole large pages on a large-page boundary: asking for a page less than the whole makes
    // the block just that mapping.
    const size_t whole = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    const bool rounded = bytes >= kManyPages && whole - bytes >= kPage && whole - bytes <= bytes / 8;
    void* p = std::malloc(rounded ? whole - kPage : bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    if (bytes < kManyPages)
        return p;
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    if (rounded && (at - kBlockHeader) % kLargePage == 0 && ::malloc_usable_size(p) == whole - kBlockHeader) {
        // The C library has written its header into the first page already, so the first large
        // page is made whole now; the others come whole at their first fault.
        const uintptr_t mapping = at - kBlockHeader;
        ::madvise(reinterpret_cast<void*>(mapping), whole, MADV_HUGEPAGE);
        if (::madvise(reinterpret_cast<void*>(mapping), kLargePage, MADV_COLLAPSE) != 0)
            mapAtOnce(p, kLargePage - kBlockHeader);
        return p;
    }
    // Elsewhere (memory the allocator had already, another allocator) what lies within it.
    adviseLargePages(at, at + bytes);
    mapAtOnce(p, bytes);
    return p;
}

void freePixels(void* memory)
{
    std::free(memory);
}

} // namespace platform::internal
