/*
 * Keeps a growable buffer in anonymous mapped pages, which the destructor unmaps.
 */
#include "framework/core/internal/readRoom.h"

#include <sys/mman.h>

namespace vcore::internal {

namespace {

constexpr size_t kPage = 4096;

} // namespace

readRoom::~readRoom()
{
    if (_data)
        ::munmap(_data, _size);
}

bool readRoom::reserve(size_t n)
{
    if (n <= _size)
        return true;
    // Rounded up to whole pages: 5000 becomes 8192.
    const size_t size = (n + kPage - 1) / kPage * kPage;
    // Growing may move the block, so pointers taken from data() earlier no longer hold.
    void* p = _data ? ::mremap(_data, _size, size, MREMAP_MAYMOVE)
                    : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    _data = static_cast<uint8_t*>(p);
    _size = size;
    return true;
}

} // namespace vcore::internal
