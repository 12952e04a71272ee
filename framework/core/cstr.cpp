/*
 * Holds a wide text as one bare pointer, either to a heap copy or to the shared kEmpty. The
 * constructors and assignments go through set(), which builds the new copy first and lets clear()
 * drop the old one. After that _text is not null again, and clear() tells by address whether there
 * is anything to free. The comparisons with a str pass its raw text to compare().
 */
#include "framework/core/cstr.h"

#include "framework/core/str.h"
#include "framework/core/strtoken.h"
#include "framework/core/wtext.h"

#include <cstring>

namespace vcore {

namespace {

const char16_t kEmpty[1] = {0};

} // namespace

cstr::cstr(const str& text)
{
    set(text.getWCStr(), static_cast<int>(text.len()));
}

cstr::cstr(const strtoken& view)
{
    set(view.getWCStr(), static_cast<int>(view.len()));
}

cstr& cstr::operator=(const char16_t* text)
{
    set(text, 0);
    return *this;
}

cstr& cstr::operator=(const str& text)
{
    set(text.getWCStr(), static_cast<int>(text.len()));
    return *this;
}

cstr& cstr::operator=(const strtoken& view)
{
    set(view.getWCStr(), static_cast<int>(view.len()));
    return *this;
}

cstr& cstr::operator=(const cstr& other)
{
    // set() would survive self-assignment, as it copies before it frees; the test saves the
    // needless copy.
    if (this != &other)
        set(other._text, 0);
    return *this;
}

void cstr::set(const char16_t* text, int n)
{
    // set(u"abcd", 2) gives count 2: three units are allocated, "ab" is copied and the third
    // becomes the terminator.
    const size_t count = n < 1 ? wtext::length(text) : wtext::length(text, static_cast<size_t>(n));
    char16_t* copy = nullptr;
    if (count) {
        copy = new char16_t[count + 1];
        std::memcpy(copy, text, count * sizeof(char16_t));
        copy[count] = 0;
    }
    // The new copy is made before the old one goes: `text` may point into it.
    clear();
    if (copy)
        _text = copy;
}

void cstr::clear()
{
    if (_text && _text != kEmpty)
        delete[] _text;
    _text = kEmpty;
}

uint32_t cstr::len() const
{
    return _text ? static_cast<uint32_t>(wtext::length(_text)) : 0;
}

uint32_t cstr::size() const
{
    return _text ? len() + 1 : 0;
}

int cstr::compare(const char16_t* text) const
{
    if (!_text)
        return 1;
    // The unit is unsigned, so an empty text equals null and a longer one is greater than null.
    if (!text)
        return _text[0];
    return wtext::compare(_text, text);
}

int cstr::compareI(const char16_t* text) const
{
    if (!_text)
        return 1;
    if (!text)
        return _text[0];
    return wtext::compareI(_text, text);
}

bool cstr::operator==(const str& text) const { return compare(text.getWCStr()) == 0; }
bool cstr::operator!=(const str& text) const { return compare(text.getWCStr()) != 0; }
bool cstr::operator<(const str& text) const { return compare(text.getWCStr()) < 0; }
bool cstr::operator<=(const str& text) const { return compare(text.getWCStr()) <= 0; }
bool cstr::operator>(const str& text) const { return compare(text.getWCStr()) > 0; }
bool cstr::operator>=(const str& text) const { return compare(text.getWCStr()) >= 0; }

void cstr::lower()
{
    // The const_cast below relies on this test: past it, _text is memory that set() allocated, not
    // the constant kEmpty.
    if (_text == kEmpty || !_text)
        return;
    auto* text = const_cast<char16_t*>(_text);
    for (; *text; ++text)
        *text = wtext::toLower(*text);
}

int cstr::findStr(const char16_t* text) const
{
    if (!text || !_text)
        return -1;
    // The pointer difference counts char16_t units, not bytes: u"bc" in u"abc" is found at 1.
    const char16_t* at = wtext::findStr(_text, text);
    return at ? static_cast<int>(at - _text) : -1;
}

} // namespace vcore
