/*
 * Keeps variants in one contiguous block that automation calls can take as it stands; appending
 * may move that block, so pointers and references handed out earlier hold only until the next
 * growth.
 */
#include "framework/core/vars.h"

#include <algorithm>
#include <cstring>

namespace vcore {

vars::vars(uint32_t capacity) : _capacity(std::min<uint32_t>(capacity, 4095))
{
    _array = new var[_capacity];
}

vars::~vars()
{
    delete[] _array;
}

void vars::checkSize(uint32_t n)
{
    if (_capacity >= n)
        return;
    uint64_t capacity = _capacity ? _capacity : 1;
    // From capacity 64, n = 65 gives 128; counting in 64 bits keeps the doubling from wrapping.
    while (capacity < n)
        capacity *= 2;
    var* array = new var[capacity];
    // A variant is its 16 bytes: moving them hands over what it owns.
    std::memcpy(static_cast<void*>(array), static_cast<const void*>(_array), _count * sizeof(var));
    // Resets the old slots without freeing, so delete[] cannot release what moved.
    for (uint32_t i = 0; i < _count; ++i)
        VariantInit(&_array[i]);
    delete[] _array;
    _array = array;
    _capacity = static_cast<uint32_t>(capacity);
}

var& vars::add(var* v)
{
    checkSize(_count + 1);
    var& last = _array[_count++];
    if (v)
        last = *v;
    return last;
}

var& vars::operator+=(const char16_t* text)
{
    var& last = add(nullptr);
    last.setS(text);
    return last;
}

void vars::clearAll()
{
    for (uint32_t i = 0; i < _capacity; ++i)
        _array[i].setEmpty();
    _count = 0;
}

} // namespace vcore
