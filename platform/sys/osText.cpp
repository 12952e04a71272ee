/*
 * Converts between UTF-16 and UTF-8. Both directions work one code point at a time: they decode
 * and check the input, then hand the code point to a helper that writes it in the other form.
 * Malformed input never fails a conversion: an unpaired surrogate becomes U+FFFD, and a bad UTF-8
 * byte becomes the code point of the same number. A null pointer gives an empty string.
 */
#include "platform/sys/osText.h"

#include <cstring>

namespace platform {

namespace {

void putUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void putUtf16(std::u16string& out, uint32_t c)
{
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // What is left fits 20 bits, ten for each half: U+1F600 leaves 0xF600, which gives 0xD83D
        // and 0xDE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

size_t length16(const char16_t* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace

std::string toOsText(const char16_t* text, size_t length)
{
    std::string out;
    if (!text)
        return out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const uint32_t c = text[i];
        // A high surrogate counts only with a low one right after it inside the length; the pair
        // makes one code point, so the second unit is skipped.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            putUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            putUtf8(out, 0xFFFD);
        } else {
            putUtf8(out, c);
        }
    }
    return out;
}

std::string toOsText(const char16_t* text)
{
    return text ? toOsText(text, length16(text)) : std::string();
}

std::string toOsText(const std::u16string& text)
{
    return toOsText(text.data(), text.size());
}

std::u16string fromOsText(const char* text, size_t length)
{
    std::u16string out;
    if (!text)
        return out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        const uint32_t b = s[i];
        int extra = 0;
        uint32_t c = 0;
        // The smallest code point that needs this many bytes; a lower result means an overlong
        // form.
        uint32_t min = 0;
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, min = 0x10000;
        } else {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        // Checked before any continuation byte is read, so a sequence cut off by the end does not
        // read past the text.
        bool valid = i + static_cast<size_t>(extra) < length;
        for (int k = 1; valid && k <= extra; ++k) {
            const uint32_t cont = s[i + k];
            if ((cont & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (cont & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
        if (valid && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        // Only the lead byte is used up: 0xC3 0x41 gives U+00C3, then "A" is read on its own.
        if (!valid) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        putUtf16(out, c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::u16string fromOsText(const char* text)
{
    return text ? fromOsText(text, std::strlen(text)) : std::u16string();
}

std::u16string fromOsText(const std::string& text)
{
    // The size is passed on, so zeros inside the string survive, while the pointer form stops at
    // the first.
    return fromOsText(text.data(), text.size());
}

} // namespace platform
