#pragma once

// The framework's own helpers for 16-bit text. The C library's wide functions work on the 32-bit
// wchar_t of this system and follow the process locale, so nothing here calls them: case folding
// touches only the ASCII letters and numbers are read with "." as decimal point, whatever locale
// a library in the process may have set.

#include <cstddef>
#include <cstdint>

namespace vcore::wtext {

// Units before the terminator; 0 for a null text. The bounded form stops after `max` units.
size_t length(const char16_t* text);
size_t length(const char16_t* text, size_t max);

// Unit-by-unit comparison of the UTF-16 values: -1, 0 or 1. Null texts are not allowed.
int compare(const char16_t* a, const char16_t* b);
int compareN(const char16_t* a, const char16_t* b, size_t n);
// The same with the ASCII letters folded to lower case (so '_' sorts after 'Z' and 'z' alike);
// the result is the difference of the first two folded units that differ.
int compareI(const char16_t* a, const char16_t* b);
int compareNI(const char16_t* a, const char16_t* b, size_t n);

// Only A-Z and a-z change.
constexpr char16_t toLower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }
constexpr char16_t toUpper(char16_t c) { return c >= u'a' && c <= u'z' ? c - 32 : c; }
// Blank, tab, LF, VT, FF, CR.
constexpr bool isSpace(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }

// First occurrence at or after `text`; null when none. `c` 0 is never found.
const char16_t* findChar(const char16_t* text, char16_t c);
// First occurrence of `needle`; an empty needle is found at `text`.
const char16_t* findStr(const char16_t* text, const char16_t* needle);

// Integer readers of the station platform's C library (wcstol, wcstoul, _wcstoi64,
// _wcstoui64): leading white space, an optional sign, base 0 (decimal, "0" octal, "0x"
// hexadecimal) or 2 to 36, where base 16 also accepts a "0x" prefix. A value out of range gives
// the nearest limit; the unsigned readers negate a value with a minus sign. `end` receives the
// position after the number, or `text` when no digit was read. `long` there is 32 bits.
int32_t toLong(const char16_t* text, const char16_t** end, int base);
uint32_t toULong(const char16_t* text, const char16_t** end, int base);
int64_t toInt64(const char16_t* text, const char16_t** end, int base);
uint64_t toUInt64(const char16_t* text, const char16_t** end, int base);

// The real reader (wcstod) for decimal reals: leading white space, an optional sign, digits with
// "." as decimal point and an optional exponent. Hexadecimal reals, "inf" and "nan" are not
// numbers here. A value out of range gives an infinity or 0.
double toDouble(const char16_t* text, const char16_t** end);

} // namespace vcore::wtext
