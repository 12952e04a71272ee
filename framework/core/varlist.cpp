#include "framework/core/varlist.h"

namespace vcore {

var* varlist::operator+=(const char16_t* text)
{
    var* v = new var(text);
    if (!add(v)) {
        delete v;
        return nullptr;
    }
    return v;
}

varlist& varlist::operator=(const varlist& other)
{
    // Counted first: appending a list to itself copies each variant once.
    const uint32_t n = other.count();
    for (uint32_t i = 0; i < n; ++i) {
        const var* source = other.object(i);
        var* copy = source ? new var(source->v()) : nullptr;
        if (!add(copy))
            delete copy;
    }
    return *this;
}

} // namespace vcore
