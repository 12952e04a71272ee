#pragma once

// Appending numbers and padded texts to a string as the formats "%0Nd" and "%Ns" write them,
// into the room the string already has: the log lines of every relayed message are made this
// way, where formatting would make a new buffer for each.

#include "framework/core/str.h"

#include <cstdint>

namespace kelvo::app {

// "%0*d": the decimal digits of `value`, with zeros in front up to `width` characters (a minus
// sign counts, and comes first).
void appendNumber(vcore::str& out, int64_t value, uint32_t width = 0);
// "%*s": `text` (up to its null), with blanks in front up to `width` characters.
void appendPadded(vcore::str& out, const char16_t* text, uint32_t width);

} // namespace kelvo::app
