/*
 * Cuts a string into strtoken views kept in one growing array. A split calls clearAll, walks the
 * text by index and hands each range it finds to addToken, which takes a slot from newToken and
 * points it into the string's own buffer. The base class manages the array, and the derived kinds
 * differ in where they cut and whether they keep empty tokens. Slots at or past the count are kept
 * empty, because operator[] lets callers read them.
 */
#include "framework/core/strtokens.h"

#include "framework/core/wtext.h"

namespace vcore {

namespace {

// Returned by reference for an index outside the array, so it has to outlive the call.
const strtoken kEmpty;

} // namespace

// The 32 must match the initial value of _capacity, since clearAll and operator[] go by that and
// not by the real array size.
strtokens::strtokens() : _tokens(new strtoken[32]) {}

strtokens::strtokens(const str&) : _tokens(new strtoken[32]) {}

strtokens::strtokens(const strtokens& other)
    : _tokens(new strtoken[static_cast<size_t>(other._capacity)]),
      _count(other._count),
      _capacity(other._capacity)
{
    for (int i = 0; i < _capacity; ++i)
        _tokens[i] = other._tokens[i];
}

strtokens& strtokens::operator=(const strtokens& other)
{
    if (this == &other)
        return *this;
    // The new array is filled before the old one is freed, so a failed allocation leaves this
    // object as it was.
    auto* tokens = new strtoken[static_cast<size_t>(other._capacity)];
    for (int i = 0; i < other._capacity; ++i)
        tokens[i] = other._tokens[i];
    delete[] _tokens;
    _tokens = tokens;
    _count = other._count;
    _capacity = other._capacity;
    return *this;
}

strtokens::~strtokens()
{
    delete[] _tokens;
}

// The call is virtual, so a kind that overrides only the const form is reached from here too.
int strtokens::splitStr(str& text)
{
    return splitStr(static_cast<const str&>(text));
}

int strtokens::splitStr(const str&)
{
    clearAll();
    return 0;
}

// The check is against the capacity, not the count; an index between the two reaches a slot that
// was reset to an empty view.
const strtoken& strtokens::operator[](int i) const
{
    if (i < 0 || i >= _capacity)
        return kEmpty;
    return _tokens[i];
}

strtoken strtokens::takeLast()
{
    if (_count == 0)
        return strtoken();
    const strtoken last = _tokens[--_count];
    _tokens[_count] = strtoken();
    return last;
}

// Growth moves the array, so a returned reference holds only until a later call has to grow it.
// The capacity goes up fourfold, from 32 to 128 on the 33rd token.
strtoken& strtokens::newToken()
{
    if (_count >= _capacity) {
        int64_t capacity = _capacity;
        while (capacity <= _count)
            capacity *= 4;
        auto* tokens = new strtoken[static_cast<size_t>(capacity)];
        // Copying a view clips it again to the text at its pointer.
        for (int i = 0; i < _count; ++i)
            tokens[i] = _tokens[i];
        delete[] _tokens;
        _tokens = tokens;
        _capacity = static_cast<int>(capacity);
    }
    return _tokens[_count++];
}

void strtokens::clearAll()
{
    for (int i = 0; i < _capacity; ++i)
        _tokens[i] = strtoken();
    _count = 0;
}

void strtokens::addToken(const str& text, uint32_t first, uint32_t end)
{
    newToken().set(text.getWCStr() + first, end - first);
}

strtokens_var::strtokens_var() : strtokens_var(u" ") {}

// _sep has no initial value, so setSep must run before the first split.
strtokens_var::strtokens_var(const char16_t* separators)
{
    setSep(separators);
}

void strtokens_var::setSep(const char16_t* separators)
{
    const size_t n = wtext::length(separators, 63);
    for (size_t i = 0; i < n; ++i)
        _sep[i] = separators[i];
    _sep[n] = 0;
}

// With separator ',' the text "a,,b" gives "a", "" and "b". An empty text gives one empty token,
// from the call after the loop.
int strtokens_var::splitStr(const str& text)
{
    clearAll();
    const char16_t* t = text.getWCStr();
    uint32_t start = 0;
    for (uint32_t i = 0; i < text.len(); ++i) {
        if (wtext::findChar(_sep, t[i])) {
            addToken(text, start, i);
            start = i + 1;
        }
    }
    addToken(text, start, text.len());
    return static_cast<int>(count());
}

strtokens_cpp::strtokens_cpp(const char16_t* separators) : _sep(separators) {}

strtokens_cpp::strtokens_cpp(str& text) : _sep(u" \t\n\r")
{
    splitStr(text);
}

// States: outside quotes, inside quotes, just after a quote that may close them.
int strtokens_cpp::splitStr(str& text)
{
    // The token being built is the range from start up to, but not including, end.
    enum { Outside, Inside, AfterQuote } state = Outside;
    clearAll();
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t i = 0;
    while (i < text.len()) {
        const char16_t c = text.getWCStr()[i];
        if (c == u'"') {
            if (state == Outside) {
                state = Inside;
                // Text directly before an opening quote is a token of its own: ab"cd" gives ab and
                // cd.
                if (end > start)
                    addToken(text, start, end);
                start = end = i + 1;
            } else if (state == Inside) {
                state = AfterQuote;
            } else {
                // A doubled quote: the first stays in the token, the second leaves the text.
                text.remove(static_cast<int>(i), 1);
                // The kept quote is now at i - 1, so end = i includes it. The next character has
                // moved to i, so the loop goes on without advancing. In "a""b" the quote at 3 is
                // removed and the token becomes a"b, from 1 to 4.
                end = i;
                state = Inside;
                continue;
            }
        } else if (wtext::findChar(_sep.getWCStr(), c)) {
            if (state == Outside) {
                if (end > start)
                    addToken(text, start, end);
                start = end = i + 1;
            } else if (state == Inside) {
                end = i + 1;
            } else {
                // A closed quoted part is added even when empty, so "" gives an empty token, while
                // a run of separators outside quotes gives none.
                addToken(text, start, end);
                state = Outside;
                start = end = i + 1;
            }
        } else if (state == AfterQuote) {
            // A character right after the closing quote ends the quoted token and starts the next
            // one, so "a"b gives a and b.
            addToken(text, start, end);
            state = Outside;
            start = i;
            end = i + 1;
        } else {
            end = i + 1;
        }
        ++i;
    }
    // A quote left open at the end still gives its text as a token, unless that text is empty.
    if (end > start || state == AfterQuote)
        addToken(text, start, end);
    return static_cast<int>(count());
}

strtokens_line::strtokens_line(const str& text)
{
    splitStr(text);
}

int strtokens_line::splitStr(const str& text)
{
    clearAll();
    static const char16_t separators[] = u" \t\n\r";
    const char16_t* t = text.getWCStr();
    uint32_t i = 0;
    while (i < text.len()) {
        while (i < text.len() && wtext::findChar(separators, t[i]))
            ++i;
        const uint32_t start = i;
        while (i < text.len() && !wtext::findChar(separators, t[i]))
            ++i;
        // After trailing separators start equals the length, and no token is added.
        if (i > start)
            addToken(text, start, i);
    }
    return static_cast<int>(count());
}

strtokens_lines::strtokens_lines(const str& text)
{
    splitStr(text);
}

int strtokens_lines::splitStr(const str& text)
{
    clearAll();
    const char16_t* t = text.getWCStr();
    uint32_t start = 0;
    for (uint32_t i = 0; i < text.len(); ++i) {
        if (t[i] != u'\n')
            continue;
        // i > start keeps the look back within this line and away from index -1. For "a\r\nb" the
        // LF at 2 gives the line from 0 to 1, and the next one starts at 3.
        const uint32_t end = i > start && t[i - 1] == u'\r' ? i - 1 : i;
        addToken(text, start, end);
        start = i + 1;
    }
    // A last line without LF counts, and a CR at its end stays in it. A text ending in LF gets no
    // extra empty line.
    if (start < text.len())
        addToken(text, start, text.len());
    return static_cast<int>(count());
}

strtokens_path::strtokens_path(const str& text)
{
    splitStr(text);
}

// "/a//b/" gives "", "a", "" and "b": the leading and doubled slashes give empty parts, the
// trailing one does not.
int strtokens_path::splitStr(const str& text)
{
    clearAll();
    const char16_t* t = text.getWCStr();
    uint32_t start = 0;
    for (uint32_t i = 0; i < text.len(); ++i) {
        if (t[i] == u'\\' || t[i] == u'/') {
            addToken(text, start, i);
            start = i + 1;
        }
    }
    if (start < text.len())
        addToken(text, start, text.len());
    return static_cast<int>(count());
}

} // namespace vcore
