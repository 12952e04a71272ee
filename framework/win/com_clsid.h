#pragma once

#include "framework/core/export.h"
#include "framework/core/str.h"
#include "platform/com/guid.h"

namespace vwin {

// A COM class identifier with its text: the braced form, or the program identifier it was
// made from.
class V_EXPORT com_clsid {
public:
    // Zero identifier, empty text.
    com_clsid();
    // Keeps the text; the identifier is what CLSIDFromString makes of it (zero when nothing).
    com_clsid(const char16_t* text);
    // Keeps the identifier and its braced text.
    com_clsid(const GUID& id);
    com_clsid(const com_clsid& other) = default;
    com_clsid& operator=(const com_clsid& other) = default;

    // Keeps the text and converts it; true when the conversion succeeded.
    bool operator=(const char16_t* text);

    const char16_t* get() const { return _text.getWCStr(); }
    const GUID& id() const { return _id; }
    operator const GUID&() const { return _id; }

    bool equal(const GUID& other) const { return _id == other; }
    bool operator==(const GUID& other) const { return equal(other); }
    bool operator!=(const GUID& other) const { return !equal(other); }
    // The text is converted first; a text that names no class compares as the zero identifier.
    bool operator==(const char16_t* text) const;
    bool operator!=(const char16_t* text) const { return !(*this == text); }

private:
    GUID _id;
    vcore::str _text;
};

} // namespace vwin
