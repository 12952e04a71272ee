#pragma once

#include "framework/core/export.h"

#include <cstdint>

namespace vcore {

class str;
class strtoken;

// One owned copy of a wide text, as small as a pointer. The empty text is one shared static text
// that is never freed.
class V_EXPORT cstr {
public:
    cstr(const char16_t* text = nullptr) { set(text, 0); }
    cstr(const str& text);
    cstr(const strtoken& view);
    // Copies own their text: two copies never free one.
    cstr(const cstr& other) { set(other._text, 0); }
    ~cstr() { clear(); }

    cstr& operator=(const char16_t* text);
    cstr& operator=(const str& text);
    cstr& operator=(const strtoken& view);
    cstr& operator=(const cstr& other);

    // Copies n characters of `text` (n < 1: all of it, never beyond its terminator); an empty
    // result is the shared empty text.
    void set(const char16_t* text, int n);
    void clear();

    operator const char16_t*() const { return _text; }
    uint32_t len() const;
    // Length + 1.
    uint32_t size() const;

    // As str::compare: against a null text the result is the first unit of this text.
    int compare(const char16_t* text) const;
    int compareI(const char16_t* text) const;
    bool operator==(const char16_t* text) const { return compare(text) == 0; }
    bool operator!=(const char16_t* text) const { return compare(text) != 0; }
    bool operator<(const char16_t* text) const { return compare(text) < 0; }
    bool operator<=(const char16_t* text) const { return compare(text) <= 0; }
    bool operator>(const char16_t* text) const { return compare(text) > 0; }
    bool operator>=(const char16_t* text) const { return compare(text) >= 0; }
    bool operator==(const str& text) const;
    bool operator!=(const str& text) const;
    bool operator<(const str& text) const;
    bool operator<=(const str& text) const;
    bool operator>(const str& text) const;
    bool operator>=(const str& text) const;
    bool operator==(const cstr& other) const { return compare(other._text) == 0; }
    bool operator!=(const cstr& other) const { return compare(other._text) != 0; }
    bool operator<(const cstr& other) const { return compare(other._text) < 0; }
    bool operator<=(const cstr& other) const { return compare(other._text) <= 0; }
    bool operator>(const cstr& other) const { return compare(other._text) > 0; }
    bool operator>=(const cstr& other) const { return compare(other._text) >= 0; }

    // ASCII letters only.
    void lower();
    // Index of the first occurrence; -1 when none or for a null text.
    int findStr(const char16_t* text) const;

private:
    const char16_t* _text = nullptr;
};

} // namespace vcore
