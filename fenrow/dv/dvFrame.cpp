/*
 * Keeps _size in step with the buffer behind _data, so a failed allocation leaves an empty frame
 * and copies stay within both buffers.
 */
#include "fenrow/dv/dvFrame.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vvideo {

dvFrame::dvFrame(uint32_t size, const void* src)
{
    if (init(size) && src && _data)
        std::memcpy(_data, src, size);
}

dvFrame::~dvFrame()
{
    delete[] _data;
}

bool dvFrame::init(uint32_t size)
{
    if (size == _size && (_data || size == 0))
        return true;
    // The old buffer goes before the new one is requested, so a failure loses the old content too.
    delete[] _data;
    _data = nullptr;
    _size = 0;
    if (size == 0)
        return false;
    _data = new (std::nothrow) unsigned char[size];
    if (!_data)
        return false;
    _size = size;
    return true;
}

bool dvFrame::copyTo(dvFrame* target) const
{
    if (!target || !_data || !target->_data)
        return false;
    std::memcpy(target->_data, _data, std::min(_size, target->_size));
    return true;
}

} // namespace vvideo
