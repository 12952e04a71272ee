#pragma once

#include "framework/core/cstr.h"
#include "framework/core/export.h"

#include <cstdint>

namespace vcore {

// An object with a name: one owned copy of a wide text, as small as a pointer.
class V_EXPORT nameable {
public:
    nameable(const char16_t* name = u"") : _name(name) {}

    const cstr& name() const { return _name; }
    void rename(const char16_t* name) { _name.set(name, 0); }
    // Case-sensitive.
    bool equal(const char16_t* name) const { return _name.compare(name) == 0; }
    bool operator==(const char16_t* name) const { return equal(name); }
    // 2 bytes per character and the terminator.
    uint32_t memSize() const { return 2 * _name.len() + 2; }

private:
    cstr _name;
};

} // namespace vcore
