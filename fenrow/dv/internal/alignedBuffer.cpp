/*
 * Holds posix_memalign memory that free gives back; pointer and size change together, so an empty
 * buffer has a null pointer and size 0.
 */
#include "fenrow/dv/internal/alignedBuffer.h"

#include <cstdlib>
#include <cstring>

namespace vvideo::internal {

bool alignedBuffer::allocate(size_t n)
{
    // Released before the zero check, so allocate(0) also empties the buffer.
    release();
    if (n == 0)
        return false;
    void* p = nullptr;
    if (::posix_memalign(&p, alignment, n) != 0)
        return false;
    std::memset(p, 0, n);
    _data = static_cast<unsigned char*>(p);
    _size = n;
    return true;
}

void alignedBuffer::release()
{
    std::free(_data);
    _data = nullptr;
    _size = 0;
}

} // namespace vvideo::internal
