#pragma once

#include "framework/core/export.h"
#include "framework/core/var.h"

#include <cstdint>

namespace vcore {

// The argument array of automation calls: variants side by side, as the calls take them.
class V_EXPORT vars {
public:
    // Capacities of 4096 and more are clipped to 4095: no call takes that many arguments.
    explicit vars(uint32_t capacity = 64);
    vars(const vars&) = delete;
    vars& operator=(const vars&) = delete;
    ~vars();

    // Grows by doubling until the capacity is at least n; the variants move, nothing is copied.
    void checkSize(uint32_t n);
    // One more variant at the end, a copy of *v (texts duplicated) unless v is null.
    var& add(var* v);
    var& operator+=(var* v) { return add(v); }
    var& operator+=(const char16_t* text);

    // Null at or past the count.
    var* operator[](uint32_t i) { return object(i); }
    var* operator[](int i) { return i < 0 ? nullptr : object(static_cast<uint32_t>(i)); }
    var* object(uint32_t i) { return i < _count ? &_array[i] : nullptr; }
    uint32_t count() const { return _count; }
    uint32_t capacity() const { return _capacity; }
    operator var*() { return _array; }

    // Empties every variant; count 0.
    void clearAll();

private:
    var* _array = nullptr;
    uint32_t _capacity = 0;
    uint32_t _count = 0;
};

} // namespace vcore
