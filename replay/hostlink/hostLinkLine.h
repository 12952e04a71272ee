#pragma once

#include "framework/core/str.h"
#include "framework/core/strtokens.h"

#include <cstdint>

// One line of the host link split into its fields at ";": the word (field 0) and its values,
// read the link's way. A field that is missing reads as an empty one.
class hostLinkLine {
public:
    explicit hostLinkLine(const vcore::str& line);
    hostLinkLine(const hostLinkLine&) = delete;
    hostLinkLine& operator=(const hostLinkLine&) = delete;

    uint32_t count() const { return m_fields.count(); }
    // The command or reply word, compared exactly.
    bool is(const char16_t* word) const;
    vcore::str text(uint32_t i) const;
    // "0x" begins a hexadecimal number, anything else a decimal one with an optional sign; the
    // digits end at the first other character; 0 when there are none.
    int32_t integer(uint32_t i) const;
    // "0x" begins a hexadecimal integer; a "," is a decimal point; 0 when nothing can be read.
    double real(uint32_t i) const;

private:
    vcore::str m_line;
    vcore::strtokens_var m_fields{u";"};
};
