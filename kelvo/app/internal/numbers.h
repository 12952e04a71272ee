#pragma once

#include <cstdint>

namespace kelvo::app {

// A number written in a command argument, an attribute or a message field: hexadecimal after a
// leading "0x" (read unsigned, so "0xFFFFFFFF" is -1), otherwise decimal; text that is no number
// reads as 0, and a null text too.
int32_t readInt(const char16_t* text);

// A real of the geometry as a 32-bit integer: truncated towards zero, held at the ends of the
// range, 0 for not-a-number. An attribute may hold "1/0", and converting an infinity is undefined.
int32_t toInt32(double v);

// A real as a float, held at the ends of the float range (a conversion beyond it is undefined).
float toFloat(double v);

// a + b, held at the ends of the range instead of wrapping.
int32_t addClamped(int32_t a, int32_t b);

} // namespace kelvo::app
