/*
 * A growable byte store in memory with the open, read, write and seek calls of a file. Reads and
 * writes both work at one shared position, and every write first passes through allocBuffer, which
 * enlarges the block and keeps its content. The size asked for is held apart from the real
 * capacity, so a closed buffer can be opened again at that size.
 */
#include "framework/core/buf.h"

#include <cstring>
#include <new>

namespace vcore {

namespace {

constexpr uint32_t kMinimum = 32;

} // namespace

buf::buf(uint32_t size) : _size(size)
{
    if (size)
        allocBuffer(size);
}

buf::buf(const buf& other) : vObject(other), iostore(other), _size(other._size)
{
    _length = 0;
    _position = 0;
    if (other._data && allocBuffer(other._capacity)) {
        std::memcpy(_data, other._data, static_cast<size_t>(other._length));
        _length = other._length;
        _position = other._position;
    }
    // Set again because allocBuffer has overwritten it with the capacity of the other buffer.
    _size = other._size;
}

buf& buf::operator=(const buf& other)
{
    if (this == &other)
        return *this;
    iobase::operator=(other);
    _free();
    if (other._data && allocBuffer(other._capacity)) {
        std::memcpy(_data, other._data, static_cast<size_t>(other._length));
        _length = other._length;
        _position = other._position;
    }
    _size = other._size;
    return *this;
}

buf::~buf()
{
    _free();
}

void buf::_free()
{
    delete[] _data;
    _data = nullptr;
    _capacity = 0;
    _length = 0;
    _position = 0;
}

bool buf::open(const char16_t*)
{
    _free();
    // _free leaves _size alone, but allocBuffer replaces it, so the requested size is saved and
    // put back; a size of 0 still gets kMinimum bytes.
    const uint32_t asked = _size;
    const bool ok = allocBuffer(asked < kMinimum ? kMinimum : asked);
    _size = asked;
    return ok;
}

void buf::close()
{
    _free();
}

bool buf::read(void* data, uint32_t n, uint32_t* done)
{
    if (done)
        *done = 0;
    if (!_data)
        return false;
    // A read past the end is cut short and still succeeds: with 3 bytes left, asking for 10 gives
    // 3, and at the end 0. Only a missing buffer fails.
    const uint64_t left = remain();
    const uint32_t count = left < n ? static_cast<uint32_t>(left) : n;
    if (count)
        std::memcpy(data, _data + _position, count);
    _position += count;
    if (done)
        *done = count;
    return true;
}

bool buf::write(const void* data, uint32_t n, uint32_t* done)
{
    if (done)
        *done = 0;
    if (n == 0 || !data)
        return false;
    // Added in 64 bits, so an end beyond the 32-bit limit is refused instead of wrapping to a
    // small size.
    const uint64_t end = _position + n;
    if (end > UINT32_MAX || !allocBuffer(static_cast<uint32_t>(end)))
        return false;
    std::memcpy(_data + _position, data, n);
    _addPos(n);
    if (done)
        *done = n;
    return true;
}

bool buf::seek(uint64_t position)
{
    _position = position < _length ? position : _length;
    return true;
}

bool buf::allocBuffer(uint32_t size)
{
    _size = size;
    if (_data && _capacity >= size)
        return true;
    // A first allocation takes the size asked for, at least kMinimum; later ones double: from 32,
    // a need of 100 gives 128.
    uint64_t capacity = _capacity ? _capacity : (size < kMinimum ? kMinimum : size);
    while (capacity < size)
        capacity *= 2;
    if (capacity > UINT32_MAX)
        capacity = UINT32_MAX;
    // The old block is released only after the new one exists, so a failed allocation leaves the
    // content intact.
    char* fresh = new (std::nothrow) char[capacity];
    if (!fresh)
        return false;
    if (_data && _length)
        std::memcpy(fresh, _data, static_cast<size_t>(_length));
    delete[] _data;
    _data = fresh;
    _capacity = static_cast<uint32_t>(capacity);
    return true;
}

bool buf::clear()
{
    // The memory is kept for the next writes.
    _length = 0;
    _position = 0;
    return true;
}

bool buf::remove(uint32_t at, uint32_t n)
{
    if (at >= _length || n == 0)
        return true;
    // Cut to what is there: removing 5 bytes at 8 from a length of 10 takes out 2.
    const uint64_t count = n < _length - at ? n : _length - at;
    std::memmove(_data + at, _data + at + count, static_cast<size_t>(_length - at - count));
    _length -= count;
    _position = _position > count ? _position - count : 0;
    return true;
}

int buf::findChar(char c) const
{
    if (!_data || _length == 0)
        return -1;
    const void* p = std::memchr(_data, c, static_cast<size_t>(_length));
    return p ? static_cast<int>(static_cast<const char*>(p) - _data) : -1;
}

} // namespace vcore
