/*
 * Finds and compares characters in the text a str holds in _wbuf, without changing it. Searches
 * return an index counted from the start of the string, even when they begin at `from`, or -1 for
 * no match. Ranges are checked here against _length, and the matching of texts and sets is left to
 * wtext.
 */
#include "framework/core/str.h"

#include "framework/core/wtext.h"

#include <algorithm>

namespace vcore {

// `from` may equal the length, which findChar refuses; the search then begins at the terminator.
int str::findStr(const char16_t* text, int from) const
{
    if (!text || from < 0 || static_cast<uint32_t>(from) > _length)
        return -1;
    const char16_t* at = wtext::findStr(_wbuf + from, text);
    return at ? static_cast<int>(at - _wbuf) : -1;
}

// Past the end there is nothing to find.
int str::findChar(char16_t c, int from) const
{
    if (from < 0 || static_cast<uint32_t>(from) >= _length)
        return -1;
    for (uint32_t i = static_cast<uint32_t>(from); i < _length; ++i)
        if (_wbuf[i] == c)
            return static_cast<int>(i);
    return -1;
}

int str::findChar(const char16_t* set, int from) const
{
    if (!set)
        return -1;
    if (set[0] && !set[1])
        return findChar(set[0], from);
    if (from < 0 || static_cast<uint32_t>(from) >= _length)
        return -1;
    for (uint32_t i = static_cast<uint32_t>(from); i < _length; ++i)
        if (wtext::findChar(set, _wbuf[i]))
            return static_cast<int>(i);
    return -1;
}

int str::findRChar(char16_t c, int from) const
{
    if (!_length || from < 0)
        return -1;
    // A start past the end means the last character: with length 5, `from` 99 begins at 4. The
    // index is signed so that the loop can end below 0.
    for (int i = std::min(from, static_cast<int>(_length) - 1); i >= 0; --i)
        if (_wbuf[i] == c)
            return i;
    return -1;
}

int str::findRChar(const char16_t* set, int from) const
{
    if (!_length || !set || !set[0] || from < 0)
        return -1;
    for (int i = std::min(from, static_cast<int>(_length) - 1); i >= 0; --i)
        if (wtext::findChar(set, _wbuf[i]))
            return i;
    return -1;
}

int str::countChar(char16_t c, int from) const
{
    if (!_length)
        return 0;
    int count = 0;
    // _length - 1 would wrap for an empty string, hence the early return. A start past the end
    // still looks at the last character: "abca" from 99 counts one 'a'.
    for (uint32_t i = std::min<uint32_t>(std::max(from, 0), _length - 1); i < _length; ++i)
        if (_wbuf[i] == c)
            ++count;
    return count;
}

bool str::checkCharAtEnd(const char16_t* set) const
{
    return _length && set && wtext::findChar(set, _wbuf[_length - 1]);
}

bool str::startsWith(const char16_t* text) const
{
    if (!text)
        return false;
    const size_t n = wtext::length(text);
    return n <= _length && wtext::compareNI(_wbuf, text, n) == 0;
}

bool str::endsWith(const char16_t* text) const
{
    if (!text)
        return false;
    const size_t n = wtext::length(text);
    // The length test has to come first, or _length - n would wrap. For "abcdef" and "ef" the
    // comparison starts at index 4.
    return n <= _length && wtext::compareN(_wbuf + (_length - n), text, n) == 0;
}

// A null text compares like an empty one: the result is the first character, 0 at the terminator
// and positive otherwise.
int str::compare(const char16_t* text) const
{
    if (!text)
        return _wbuf[0];
    return wtext::compare(_wbuf, text);
}

int str::compareI(const char16_t* text) const
{
    if (!text)
        return _wbuf[0];
    return wtext::compareI(_wbuf, text);
}

int str::compare(const char16_t* text, uint32_t n) const
{
    if (!text)
        return n ? _wbuf[0] : 0;
    return wtext::compareN(_wbuf, text, n);
}

int str::compareI(const char16_t* text, uint32_t n) const
{
    if (!text)
        return n ? _wbuf[0] : 0;
    return wtext::compareNI(_wbuf, text, n);
}

// Null sorts before any text, even an empty one, and two nulls are equal.
int str::compare(const char16_t* a, const char16_t* b)
{
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    return wtext::compare(a, b);
}

int str::compareI(const char16_t* a, const char16_t* b)
{
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    return wtext::compareI(a, b);
}

bool str::equal(const char16_t* text, bool caseSensitive) const
{
    return (caseSensitive ? compare(text) : compareI(text)) == 0;
}

// Null equals only null here, while the member equal() also matches null with an empty string.
bool str::equal(const char16_t* a, const char16_t* b, bool caseSensitive)
{
    if (!a || !b)
        return !a && !b;
    return (caseSensitive ? wtext::compare(a, b) : wtext::compareI(a, b)) == 0;
}

} // namespace vcore
