/*
 * Formats characters, numbers and times of day straight into the tail of a std::string, one byte
 * per character or two in UTF-16. The constructor stretches the string over its whole capacity,
 * each write claims its room through _grow, which moves the end mark, and the destructor cuts the
 * string back to that mark. Numbers, stamps and literals are made as 8-bit characters and pass
 * through _put, which widens them for a UTF-16 line; text and blanks handle both encodings
 * themselves.
 */
#include "kelvo/app/lineWriter.h"

#include <algorithm>
#include <cstring>

namespace kelvo::app {

namespace {

uint64_t magnitudeOf(int64_t v)
{
    // Negated in unsigned arithmetic: the lowest value has no positive twin.
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

uint32_t digitCount(uint64_t v)
{
    // Starts at one because 0 still prints a digit: 0 gives 1, 9 gives 1, 10 gives 2.
    uint32_t n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Two digits of a field of the time of day, which never has more.
void twoDigits(char* at, unsigned v)
{
    at[0] = static_cast<char>('0' + v / 10 % 10);
    at[1] = static_cast<char>('0' + v % 10);
}

} // namespace

// Both marks take the old size before the body resizes the string, so what the buffer already held
// stays in front of the line.
lineWriter::lineWriter(std::string& out, encoding e)
    : _out(out), _encoding(e), _start(out.size()), _end(out.size())
{
    // The room the buffer already has is written into without asking for it piece by piece.
    _out.resize(_out.capacity());
}

void lineWriter::_makeRoom(size_t end)
{
    // Doubling keeps many small appends cheap; the larger of the two covers an empty string, whose
    // double is 0, and one long piece.
    _out.resize(std::max(end, 2 * _out.size()));
}

void lineWriter::_put(const char* bytes, size_t n)
{
    if (n == 0)
        return;
    char* p = _grow(n);
    if (_encoding == encoding::bytes) {
        std::memcpy(p, bytes, n);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = static_cast<unsigned char>(bytes[i]);
        // The buffer may hold an odd number of bytes before the line, so a char16_t here need not
        // be aligned; memcpy does not mind.
        std::memcpy(p + 2 * i, &c, sizeof c);
    }
}

// Fills from the right, lowest digit first, so a larger n gives leading zeros: 45 in 3 characters
// becomes 045. A smaller n would drop the high digits.
void lineWriter::_digits(char* at, uint64_t v, uint32_t n)
{
    for (uint32_t i = n; i > 0; --i) {
        at[i - 1] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
}

lineWriter& lineWriter::text(const char16_t* t, size_t n)
{
    if (!t || n == 0)
        return *this;
    char* p = _grow(n);
    if (_encoding == encoding::utf16) {
        std::memcpy(p, t, n * sizeof(char16_t));
        return *this;
    }
    for (size_t i = 0; i < n; ++i)
        p[i] = t[i] > 0xFF ? '?' : static_cast<char>(t[i]);
    return *this;
}

lineWriter& lineWriter::text(const char16_t* t)
{
    if (!t)
        return *this;
    size_t n = 0;
    while (t[n])
        ++n;
    return text(t, n);
}

lineWriter& lineWriter::blanks(size_t n)
{
    if (n == 0)
        return *this;
    char* p = _grow(n);
    if (_encoding == encoding::bytes) {
        std::memset(p, ' ', n);
        return *this;
    }
    const char16_t blank = u' ';
    for (size_t i = 0; i < n; ++i)
        std::memcpy(p + 2 * i, &blank, sizeof blank);
    return *this;
}

uint32_t lineWriter::numberWidth(int64_t v, uint32_t width)
{
    return std::max(width, digitCount(magnitudeOf(v)) + (v < 0 ? 1 : 0));
}

lineWriter& lineWriter::number(int64_t v, uint32_t width)
{
    const uint64_t magnitude = magnitudeOf(v);
    const uint32_t digits = digitCount(magnitude);
    const uint32_t sign = v < 0 ? 1 : 0;
    // Compared before subtracting, since the unsigned difference would wrap. For -5 in width 4:
    // one digit, one sign, two zeros, written as -005.
    const uint32_t zeros = width > digits + sign ? width - digits - sign : 0;
    char small[64];
    if (sign + zeros + digits > sizeof small) {
        // A width beyond any log's field: the zeros on their own.
        if (sign)
            _put("-", 1);
        const std::string padding(zeros, '0');
        _put(padding.data(), zeros);
        _digits(small, magnitude, digits);
        _put(small, digits);
        return *this;
    }
    char* p = small;
    if (sign)
        *p++ = '-';
    std::memset(p, '0', zeros);
    _digits(p + zeros, magnitude, digits);
    _put(small, sign + zeros + digits);
    return *this;
}

lineWriter& lineWriter::blankNumber(int64_t v, uint32_t width)
{
    // The width with its sign: -7 uses 2, so a field of 4 gets two blanks. A longer number is
    // written whole.
    const uint32_t used = numberWidth(v, 0);
    blanks(width > used ? width - used : 0);
    return number(v, 0);
}

lineWriter& lineWriter::padded(const char16_t* t, uint32_t width)
{
    size_t n = 0;
    if (t) {
        while (t[n])
            ++n;
    }
    blanks(width > n ? width - n : 0);
    return text(t, n);
}

lineWriter& lineWriter::timeOfDay(const SYSTEMTIME& t, fraction f)
{
    if (t.wHour > 99 || t.wMinute > 99 || t.wSecond > 99 || t.wMilliseconds > 999) {
        // No clock gives these; the formats would write every digit.
        number(t.wHour, 2).ascii(":").number(t.wMinute, 2).ascii(":").number(t.wSecond, 2).ascii(".");
        return f == fraction::hundredths ? number(t.wMilliseconds / 10, 2) : number(t.wMilliseconds, 3);
    }
    char stamp[12];
    twoDigits(stamp, t.wHour);
    stamp[2] = ':';
    twoDigits(stamp + 3, t.wMinute);
    stamp[5] = ':';
    twoDigits(stamp + 6, t.wSecond);
    stamp[8] = '.';
    if (f == fraction::hundredths) {
        twoDigits(stamp + 9, t.wMilliseconds / 10u);
        _put(stamp, 11);
    } else {
        _digits(stamp + 9, t.wMilliseconds, 3);
        _put(stamp, 12);
    }
    return *this;
}

// Searches from _start, so NULs in earlier contents do not count. Only the end mark moves back; a
// later write continues from there.
void lineWriter::endAtNul()
{
    if (_encoding != encoding::bytes || _end <= _start)
        return;
    const void* nul = std::memchr(_out.data() + _start, 0, _end - _start);
    if (nul)
        _end = static_cast<size_t>(static_cast<const char*>(nul) - _out.data());
}

} // namespace kelvo::app
