#pragma once

#include "framework/core/alist.h"
#include "framework/core/export.h"
#include "framework/core/var.h"

#include <cstdint>

namespace vcore {

// A list that owns its variants.
class V_EXPORT varlist : public alist<var> {
public:
    explicit varlist(uint32_t capacity = 64) : alist<var>(capacity, true) {}

    // Takes ownership of v.
    var* operator+=(var* v)
    {
        add(v);
        return v;
    }
    // A new variant holding a copy of `text`.
    var* operator+=(const char16_t* text);
    // Appends a copy of each of other's variants; this list keeps what it held.
    varlist& operator=(const varlist& other);
};

} // namespace vcore
