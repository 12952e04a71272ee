#pragma once

// The framework's printf. Formats mean what they mean on the station platform, whose programs
// build their texts and protocol lines with them:
// - in a wide format `%s` is wide (char16_t) text and `%S` 8-bit text, `%c` a wide and `%C` an
//   8-bit character; in an 8-bit format the other way round; `h` before c, s, C or S always means
//   8-bit, `l` always wide;
// - 8-bit text becomes wide text byte by byte (each byte the character of its value); wide text
//   written into 8-bit output turns every character above U+00FF into '?';
// - flags "-+ #0", width and precision (also as `*`), and the sizes h, l, ll, L, I64, z:
//   `l` is 32 bits (`long` there), `ll` and `I64` are 64 bits, `z` is pointer-sized, and `L`
//   before a real still reads a double (the platform's long double is a double);
// - conversions d i u o x X c C s S f F e E g G p and %%; `%p` is the pointer in upper-case
//   hexadecimal with all its digits; a null text prints "(null)"; `0` pads texts with zeros too;
// - reals use "." as decimal point whatever the process locale; anything else after a '%'
//   (including `%n`) is copied as it stands.
// The output never exceeds `capacity` units, terminator included, and is always terminated when
// capacity is not 0.

#include <cstdarg>
#include <cstddef>

namespace vcore {

// `length` units were written before the terminator; the whole text needs `needed`.
struct formatResult {
    size_t length = 0;
    size_t needed = 0;
    bool truncated() const { return needed > length; }
};

formatResult formatW(char16_t* out, size_t capacity, const char16_t* format, ...);
formatResult vformatW(char16_t* out, size_t capacity, const char16_t* format, va_list args);
formatResult formatA(char* out, size_t capacity, const char* format, ...);
formatResult vformatA(char* out, size_t capacity, const char* format, va_list args);

} // namespace vcore
