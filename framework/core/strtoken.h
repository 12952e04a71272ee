#pragma once

#include "framework/core/export.h"

#include <cstdint>

namespace vcore {

// A view of part of a text: a pointer and a length, owning nothing. It stays valid while the
// viewed text is unchanged. Whenever a view is set, its length is clipped to the terminated
// text at its pointer, so a view never reaches past a terminator.
class V_EXPORT strtoken {
public:
    // Views at most n characters of `text` (not owned).
    strtoken(const char16_t* text = nullptr, uint32_t n = 0x3fffffff) { set(text, n); }
    strtoken(const strtoken& other) { set(other._text, other._length); }
    strtoken& operator=(const strtoken& other)
    {
        set(other._text, other._length);
        return *this;
    }
    strtoken& operator=(const char16_t* text)
    {
        set(text, 0x3fffffff);
        return *this;
    }

    void set(const char16_t* text, uint32_t n);

    uint32_t len() const { return _length; }
    const char16_t* getWCStr() const { return _text; }

    // For a null text: 1 when the view has a pointer, else 0. Otherwise the view against the
    // first len() characters of `text` (-1, 0 or 1), and 1 when those agree but `text` is longer.
    int compare(const char16_t* text) const;
    bool operator==(const char16_t* text) const { return compare(text) == 0; }
    bool operator!=(const char16_t* text) const { return compare(text) != 0; }

private:
    const char16_t* _text = nullptr;
    uint32_t _length = 0;
};

} // namespace vcore
