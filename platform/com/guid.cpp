/*
 * Converts class and interface identifiers between their binary form and the braced registry text.
 * Writing goes field by field through one hexadecimal helper; reading first checks the length and
 * punctuation, then parses the digits at fixed positions. A text without an opening brace is
 * handed on to the program identifier lookup by CLSIDFromString, while IIDFromString refuses it
 * before delegating. Both readers set the output to GUID_NULL before reporting a malformed text.
 */
#include "platform/com/guid.h"

#include "platform/com/classes.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

int hexValue(OLECHAR c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    // Cannot be mistaken for a digit, whose values are 0 to 15; readHex tests for the negative.
    return -1;
}

// Reads `digits` hexadecimal digits at text[pos]; false when any is missing.
bool readHex(LPCOLESTR text, int pos, int digits, uint32_t& value)
{
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int v = hexValue(text[pos + i]);
        if (v < 0)
            return false;
        // The most significant digit comes first: "1A" gives 1, then (1 << 4) | 10 = 26. At most 8
        // digits fit in `value`.
        value = (value << 4) | static_cast<uint32_t>(v);
    }
    return true;
}

} // namespace

extern "C" int StringFromGUID2(REFGUID guid, LPOLESTR out, int cchMax)
{
    constexpr int kChars = 38;
    if (!out || cchMax < kChars + 1)
        return 0;
    int n = 0;
    auto put = [&](uint32_t value, int digits) {
        // Starts at the top digit and keeps leading zeros: 0x2B with 4 digits uses shifts 12, 8,
        // 4, 0 and writes "002B".
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            out[n++] = static_cast<OLECHAR>(kHexDigits[(value >> shift) & 0xF]);
    };
    out[n++] = u'{';
    put(guid.Data1, 8);
    out[n++] = u'-';
    put(guid.Data2, 4);
    out[n++] = u'-';
    put(guid.Data3, 4);
    out[n++] = u'-';
    put(guid.Data4[0], 2);
    put(guid.Data4[1], 2);
    out[n++] = u'-';
    for (int i = 2; i < 8; ++i)
        put(guid.Data4[i], 2);
    out[n++] = u'}';
    out[n] = 0;
    return kChars + 1;
}

extern "C" HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out)
{
    if (!out)
        return E_INVALIDARG;
    *out = GUID_NULL;
    if (!text)
        return E_INVALIDARG;
    // Any other text names the class by its program identifier.
    if (text[0] != u'{')
        return CLSIDFromProgID(text, out);
    // "{" 8 "-" 4 "-" 4 "-" 4 "-" 12 "}"
    for (int i = 0; i < 38; ++i)
        if (!text[i])
            return E_INVALIDARG;
    // The loop above found 38 characters before any terminator, so these indexes, up to the
    // terminator at 38, stay inside the text.
    if (text[0] != u'{' || text[9] != u'-' || text[14] != u'-' || text[19] != u'-' ||
        text[24] != u'-' || text[37] != u'}' || text[38] != 0)
        return E_INVALIDARG;
    // Parsed into a local, so that a bad digit halfway leaves GUID_NULL in the output and not a
    // partly filled identifier.
    GUID g{};
    uint32_t v = 0;
    if (!readHex(text, 1, 8, v))
        return E_INVALIDARG;
    g.Data1 = v;
    if (!readHex(text, 10, 4, v))
        return E_INVALIDARG;
    g.Data2 = static_cast<uint16_t>(v);
    if (!readHex(text, 15, 4, v))
        return E_INVALIDARG;
    g.Data3 = static_cast<uint16_t>(v);
    // Where each byte's two digits start; the step from 22 to 25 skips the dash at 24.
    const int bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!readHex(text, bytePos[i], 2, v))
            return E_INVALIDARG;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    *out = g;
    return S_OK;
}

extern "C" HRESULT IIDFromString(LPCOLESTR text, IID* out)
{
    if (!out)
        return E_INVALIDARG;
    // Interfaces have no program identifiers.
    if (!text || text[0] != u'{') {
        *out = GUID_NULL;
        return E_INVALIDARG;
    }
    return CLSIDFromString(text, out);
}
