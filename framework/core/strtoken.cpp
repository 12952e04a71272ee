#include "framework/core/strtoken.h"

#include "framework/core/wtext.h"

namespace vcore {

void strtoken::set(const char16_t* text, uint32_t n)
{
    _text = text;
    _length = static_cast<uint32_t>(wtext::length(text, n));
}

int strtoken::compare(const char16_t* text) const
{
    if (!text)
        return _text ? 1 : 0;
    const int c = wtext::compareN(_text, text, _length);
    if (c != 0)
        return c;
    // The view holds no terminator, so `text` has at least len() characters here.
    return text[_length] ? 1 : 0;
}

} // namespace vcore
