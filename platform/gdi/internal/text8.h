/*
 * Converts strings and LOGFONT records between the 8-bit and 16-bit forms in both directions.
 * Widening loses nothing, while narrowing keeps one byte per UTF-16 unit, so a text that came from
 * the 8-bit side survives the round trip. The two font converters copy the numeric fields
 * unchanged and treat only the face name as text.
 */
#pragma once

// 8-bit text of the drawing calls' A variants: each byte is the character U+0000 to U+00FF of
// the same value.

#include "platform/gdi/text.h"

#include <string>

namespace platform::gdi {

inline std::u16string widen8(const char* text, size_t length)
{
    std::u16string out(length, u'\0');
    // The cast to unsigned char matters where char is signed: byte 0xE9 would otherwise be
    // sign-extended to 0xFFE9 instead of 0x00E9.
    for (size_t i = 0; i < length; ++i)
        out[i] = static_cast<unsigned char>(text[i]);
    return out;
}

// Null gives an empty string, so a caller that must tell the two apart has to test the pointer
// first.
inline std::u16string widen8(const char* text)
{
    return text ? widen8(text, std::char_traits<char>::length(text)) : std::u16string();
}

// A character beyond U+00FF becomes '?'.
inline char narrow8(char16_t c)
{
    return c <= 0xFF ? static_cast<char>(c) : '?';
}

inline LOGFONTA narrowLogFont(const LOGFONTW& w)
{
    LOGFONTA a{};
    a.lfHeight = w.lfHeight;
    a.lfWidth = w.lfWidth;
    a.lfEscapement = w.lfEscapement;
    a.lfOrientation = w.lfOrientation;
    a.lfWeight = w.lfWeight;
    a.lfItalic = w.lfItalic;
    a.lfUnderline = w.lfUnderline;
    a.lfStrikeOut = w.lfStrikeOut;
    a.lfCharSet = w.lfCharSet;
    a.lfOutPrecision = w.lfOutPrecision;
    a.lfClipPrecision = w.lfClipPrecision;
    a.lfQuality = w.lfQuality;
    a.lfPitchAndFamily = w.lfPitchAndFamily;
    for (int i = 0; i < LF_FACESIZE; ++i)
        a.lfFaceName[i] = narrow8(w.lfFaceName[i]);
    // A source name that fills the whole array has no terminator to copy, so the last place is
    // given up for one.
    a.lfFaceName[LF_FACESIZE - 1] = '\0';
    return a;
}

inline LOGFONTW wideLogFont(const LOGFONTA& a)
{
    LOGFONTW w{};
    w.lfHeight = a.lfHeight;
    w.lfWidth = a.lfWidth;
    w.lfEscapement = a.lfEscapement;
    w.lfOrientation = a.lfOrientation;
    w.lfWeight = a.lfWeight;
    w.lfItalic = a.lfItalic;
    w.lfUnderline = a.lfUnderline;
    w.lfStrikeOut = a.lfStrikeOut;
    w.lfCharSet = a.lfCharSet;
    w.lfOutPrecision = a.lfOutPrecision;
    w.lfClipPrecision = a.lfClipPrecision;
    w.lfQuality = a.lfQuality;
    w.lfPitchAndFamily = a.lfPitchAndFamily;
    for (int i = 0; i < LF_FACESIZE; ++i)
        w.lfFaceName[i] = static_cast<unsigned char>(a.lfFaceName[i]);
    return w;
}

} // namespace platform::gdi
