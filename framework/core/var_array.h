#pragma once

#include "framework/core/export.h"
#include "framework/core/var.h"
#include "platform/com/oleauto.h"

#include <cstdint>

namespace vcore {

// Holds one SAFEARRAY of variants and destroys it.
class V_EXPORT var_array {
public:
    var_array() = default;
    // n variants counted from 0; none for n = 0.
    explicit var_array(int n) { create(n); }
    // Takes ownership of a.
    explicit var_array(SAFEARRAY* a) : _array(a) {}
    var_array(const var_array&) = delete;
    var_array& operator=(const var_array&) = delete;
    ~var_array();

    // Destroys the held array; false for n <= 0 (then none is held).
    bool create(int n);
    // The number of elements; 0 without an array.
    uint32_t count() const;
    // Element i counted from 0 whatever the array's lower bound; null without an array of
    // variants or past the count.
    var* v(int32_t i);
    // The same element; past the count an empty variant of the calling thread stands in.
    var& operator[](int i);
    SAFEARRAY* safearray() const { return _array; }

private:
    SAFEARRAY* _array = nullptr;
};

} // namespace vcore
