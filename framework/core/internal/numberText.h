#pragma once

#include <cstdint>

namespace vcore {
class str;
}

namespace vcore::internal {

// How the framework reads a number at the start of a text: "0x" (lower-case x, the first two
// characters) is hexadecimal, read at 64 bits when the text has 10 or more characters, else at
// 32 bits, both taken as signed; anything else is a decimal real with "." as decimal point.
// `end` receives the position after the number (the start when none was read).
double readReal(const char16_t* text, const char16_t** end);

// The integer readers of the same rule.
int32_t readLong(const char16_t* text, const char16_t** end);
int64_t readInt64(const char16_t* text, const char16_t** end);

// Cuts trailing zeros of a formatted real while more than `keep` decimals remain; a decimal
// point reached that way goes too. The first character always stays.
void cutTrailingZeros(str& text, int keep);

} // namespace vcore::internal
