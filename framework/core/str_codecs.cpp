/*
 * Converts the text of a string to and from byte-oriented forms (an MD5 digest, Base64, UTF-8, a
 * three-symbol code, backslash escapes) and scores or tests it against another text. The codecs
 * that change this string read their source, which may be the string itself, completely into a
 * local buffer before they ask _checkLen or _setUnits for room. Those that return a new str leave
 * this one as it is. A string holds one byte per character here, so decodeUTF8 and u4decode first
 * narrow the text with bytesOf, and encodeUTF8 hands its bytes to updateStr, which widens them
 * again.
 */
#include "framework/core/str.h"

#include "framework/core/internal/md5.h"
#include "framework/core/strtokens.h"
#include "framework/core/wtext.h"

#include <cstring>
#include <string>
#include <vector>

namespace vcore {

namespace {

// The 8-bit form of a text, byte for character.
std::string bytesOf(const char16_t* text, uint32_t n)
{
    // Works by count and not up to a terminator, so a U+0000 inside the text survives as a zero
    // byte.
    std::string bytes(n, '\0');
    for (uint32_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(text[i] > 0xFF ? u'?' : text[i]);
    return bytes;
}

bool isContinuation(unsigned char b)
{
    // The top two bits must be 10, which is the range 0x80 to 0xBF.
    return (b & 0xC0) == 0x80;
}

// Takes any code point, surrogates included, and picks the shortest form. U+20AC falls in the
// three-byte branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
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

// Valid UTF-8 decodes exactly. A byte that does not start a complete, valid sequence (a stray
// continuation byte, an overlong form, a surrogate, a sequence cut off by the end) becomes the
// character of its value, so 8-bit text that was never UTF-8 comes through unchanged.
std::u16string decodeUtf8(const std::string& bytes)
{
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const uint32_t b = s[i];
        size_t extra = 0;
        uint32_t c = 0;
        // The smallest code point that needs this many bytes; anything below it is an overlong
        // form.
        uint32_t min = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, min = 0x10000;
        }
        // The last byte of the sequence sits at i + extra, so that index has to exist before the
        // loop reads it. With extra 0, as for an ASCII byte, `valid` is false from the start.
        bool valid = extra > 0 && i + extra < n;
        for (size_t k = 1; valid && k <= extra; ++k) {
            if (!isContinuation(s[i + k]))
                valid = false;
            else
                c = (c << 6) | (s[i + k] & 0x3F);
        }
        // C0 80 decodes to 0, below the minimum of 0x80, and is refused here; a lead byte of F5 is
        // refused for exceeding 0x10FFFF.
        if (valid && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        // Plain ASCII takes this path too, since its value is its character. Only one byte is
        // consumed, so decoding resumes at the very next byte and can find a valid sequence there.
        if (!valid) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        // Beyond 16 bits the character needs a surrogate pair: U+1F600 leaves 0xF600, whose upper
        // ten bits give D83D and lower ten bits DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (c >> 10));
            out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += extra + 1;
    }
    return out;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads up to `count` bytes of p as digits of `base` (16 or 8), stopping at the first that is none.
char16_t readDigits(const char* p, int count, int base)
{
    // Four hexadecimal digits reach 0xFFFF and three octal ones 511, so the final cast loses
    // nothing. No digit at all gives 0.
    unsigned value = 0;
    for (int i = 0; i < count; ++i) {
        const int d = hexDigit(p[i]);
        if (d < 0 || d >= base)
            break;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    return static_cast<char16_t>(value);
}

// The position of the view's characters in `text` at or after `from`, or -1.
int64_t findView(const char16_t* text, uint32_t length, uint32_t from, const strtoken& part)
{
    const uint32_t n = part.len();
    // The 64-bit index keeps i + n from wrapping near the top of the 32-bit range, which would let
    // the loop read past the text.
    for (uint64_t i = from; i + n <= length; ++i)
        if (wtext::compareN(text + i, part.getWCStr(), n) == 0)
            return static_cast<int64_t>(i);
    return -1;
}

} // namespace

// With null `data` the passed n is ignored and the whole text is hashed; `own` must outlive the
// digest call because `data` then points into it.
str str::md5(const unsigned char* data, uint32_t n) const
{
    std::string own;
    if (!data) {
        own = bytesOf(_wbuf, _length);
        data = reinterpret_cast<const unsigned char*>(own.data());
        n = _length;
    }
    unsigned char digest[16];
    internal::md5(data, n, digest);
    static const char16_t hex[] = u"0123456789abcdef";
    char16_t text[33];
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 15];
    }
    text[32] = 0;
    return str(text);
}

// Three bytes make one 24-bit group, cut into four 6-bit indexes into kBase64. Missing bytes count
// as 0 and their symbols become '='. For "A" the group is 0x410000, the first two indexes are both
// 16, and the result is "QQ==". Characters above U+00FF contribute their low byte, not the '?' of
// bytesOf.
const str& str::encodeBase64(const str* source)
{
    const str& from = source ? *source : *this;
    std::u16string out;
    const uint32_t n = from._length;
    for (uint32_t i = 0; i < n; i += 3) {
        const uint32_t b0 = from._wbuf[i] & 0xFF;
        const uint32_t b1 = i + 1 < n ? from._wbuf[i + 1] & 0xFF : 0;
        const uint32_t b2 = i + 2 < n ? from._wbuf[i + 2] & 0xFF : 0;
        const uint32_t group = b0 << 16 | b1 << 8 | b2;
        out += static_cast<char16_t>(kBase64[group >> 18]);
        out += static_cast<char16_t>(kBase64[(group >> 12) & 63]);
        out += i + 1 < n ? static_cast<char16_t>(kBase64[(group >> 6) & 63]) : u'=';
        out += i + 2 < n ? static_cast<char16_t>(kBase64[group & 63]) : u'=';
    }
    _setUnits(out.data(), static_cast<uint32_t>(out.size()));
    return *this;
}

// A surrogate pair becomes one 4-byte sequence, as every UTF-8 reader expects; a lone surrogate
// is encoded by itself in three bytes. A fixed string keeps the whole sequences that fit.
const str& str::encodeUTF8(const str* source)
{
    const str& from = source ? *source : *this;
    std::string bytes;
    for (uint32_t i = 0; i < from._length; ++i) {
        const uint32_t c = from._wbuf[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < from._length && from._wbuf[i + 1] >= 0xDC00 &&
            from._wbuf[i + 1] <= 0xDFFF) {
            putUtf8(bytes, 0x10000 + ((c - 0xD800) << 10) + (from._wbuf[i + 1] - 0xDC00u));
            ++i;
        } else {
            putUtf8(bytes, c);
        }
    }
    // The cap leaves space for the n + 1 below without overflow.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(bytes.size(), 0xfffffffdu));
    uint32_t stored = std::min(_checkLen(n + 1, false), n);
    // bytes[stored] is the first byte left out; while it is a continuation byte, the cut lies
    // inside a sequence. For 61 E2 82 AC in a fixed string of capacity 4, stored goes from 3 to 1
    // and only the 61 stays.
    while (stored < n && stored > 0 && isContinuation(static_cast<unsigned char>(bytes[stored])))
        --stored;
    _ensure8();
    std::memcpy(_buf, bytes.data(), stored);
    // Needed even when nothing is stored: updateStr(0) reads up to the terminator, so this zero is
    // what makes the text empty.
    _buf[stored] = 0;
    updateStr(stored);
    return *this;
}

const str& str::decodeUTF8(const str* source)
{
    const str& from = source ? *source : *this;
    std::u16string text = decodeUtf8(bytesOf(from._wbuf, from._length));
    // The length is that of the terminated result.
    text.resize(wtext::length(text.c_str()));
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(text.size(), 0xfffffffeu));
    // The old text may be discarded here because the decoded one already lies in `text`, even when
    // the source is this string.
    const uint32_t room = _checkLen(n, true);
    // A fixed string never keeps half of a surrogate pair.
    if (room < n && room > 0 && text[room - 1] >= 0xD800 && text[room - 1] <= 0xDBFF)
        n = room - 1;
    _setUnits(text.data(), std::min(room, n));
    return *this;
}

// Each character gives its low nine bits, so the alphabet must supply indexes 0 to 7; a shorter
// one yields an empty string. With "01234567", 'J' (0x4A) becomes "211". u4decode keeps eight
// bits, so only characters up to U+00FF can come back.
str str::u4code(const char* alphabet) const
{
    if (!alphabet || std::strlen(alphabet) < 8)
        return str();
    std::string bytes;
    for (uint32_t i = 0; i < _length; ++i) {
        const uint32_t c = _wbuf[i];
        bytes += alphabet[c & 7];
        bytes += alphabet[(c >> 3) & 7];
        bytes += alphabet[(c >> 6) & 7];
    }
    return str(bytes.c_str());
}

// A symbol missing from the alphabet counts as position 0, and so do the symbols missing from a
// last, incomplete group: callers test with isU4Codec first.
str str::u4decode(const char* alphabet) const
{
    const std::string bytes = bytesOf(_wbuf, _length);
    const size_t symbols = alphabet ? std::strlen(alphabet) : 0;
    auto position = [&](size_t i) -> unsigned {
        if (i >= bytes.size() || !symbols)
            return 0;
        const void* at = std::memchr(alphabet, bytes[i], symbols);
        return at ? static_cast<unsigned>(static_cast<const char*>(at) - alphabet) : 0;
    };
    std::u16string out;
    for (size_t i = 0; i < bytes.size(); i += 3)
        out += static_cast<char16_t>(((position(i + 2) << 6) | (position(i + 1) << 3) | position(i)) &
                                     0xFF);
    // The result is stored by count, since a decoded character may be U+0000 and a terminated copy
    // would end there.
    str result(static_cast<const char16_t*>(nullptr), static_cast<uint32_t>(out.size() + 1));
    result._setUnits(out.data(), static_cast<uint32_t>(out.size()));
    return result;
}

bool str::isU4Codec(const char* alphabet) const
{
    if (_length % 3)
        return false;
    // Tested before the alphabet, so an empty text passes even with a null one.
    if (!_length)
        return true;
    if (!alphabet)
        return false;
    const size_t symbols = std::strlen(alphabet);
    for (uint32_t i = 0; i < _length; ++i)
        if (!std::memchr(alphabet, static_cast<char>(_wbuf[i] & 0xFF), symbols))
            return false;
    return true;
}

// Escapes cut short by the end of the text append nothing. "\0" takes the three bytes after it
// as an octal number, the form such escapes have elsewhere.
void str::setRegExpression(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    // No escape yields more characters than it has bytes, so room for n characters covers the
    // whole result.
    _checkLen(static_cast<uint32_t>(std::min<size_t>(n, 0xfffffffeu)), true);
    _length = 0;
    _wbuf[0] = 0;
    _flags |= stale8;
    for (size_t i = 0; i < n;) {
        // Unsigned, so that a byte from 0x80 up becomes the character of its value and is not
        // sign-extended.
        const auto b = static_cast<unsigned char>(text[i++]);
        if (b != '\\') {
            appendChar(b);
            continue;
        }
        if (i >= n)
            break;
        const auto e = static_cast<unsigned char>(text[i++]);
        switch (e) {
        case '\\': appendChar(u'\\'); break;
        case 'a': appendChar(0x07); break;
        case 'b': appendChar(0x08); break;
        case 'e': appendChar(0x1B); break;
        case 'f': appendChar(0x0C); break;
        case 'n': appendChar(0x0A); break;
        case 'r': appendChar(0x0D); break;
        case 't': appendChar(0x09); break;
        case 'v': appendChar(0x0B); break;
        case 'c':
            ++i;
            break;
        case 'x':
            if (i + 2 <= n)
                appendChar(readDigits(text + i, 2, 16));
            i += 2;
            break;
        case 'u':
            if (i + 4 <= n)
                appendChar(readDigits(text + i, 4, 16));
            i += 4;
            break;
        case '0':
            if (i + 3 <= n)
                appendChar(readDigits(text + i, 3, 8));
            i += 3;
            break;
        default:
            appendChar(e);
            break;
        }
    }
}

str str::getRegExpression() const
{
    return str();
}

// Compares position by position, ignoring case, and stops at the end of the shorter text, so "ab"
// against "abc" scores 1. Weights run 1000, 666, 444 and so on: "abc" against "abd" gives 1666 /
// 2110, about 0.79.
float str::match(const char16_t* text) const
{
    if (!text || !*text)
        return 0.0f;
    int64_t total = 0;
    int64_t score = 0;
    int64_t weight = 1000;
    for (uint32_t i = 0; i < _length && text[i]; ++i) {
        total += weight;
        if (wtext::toUpper(_wbuf[i]) == wtext::toUpper(text[i]))
            score += weight;
        // Integer division brings the weight to 0 after sixteen characters; later ones no longer
        // affect the score.
        weight = 2 * weight / 3;
    }
    return total ? static_cast<float>(score) / static_cast<float>(total) : 0.0f;
}

bool str::matchWildcard(const str& pattern) const
{
    if (!pattern._length)
        return _length == 0;
    // An empty text matches only the empty pattern, not even "*".
    if (!_length)
        return false;
    strtokens_var parts(u"*?");
    const int count = parts.splitStr(pattern);
    const strtoken& first = parts[0];
    // The first part has to open the text. An empty one, from a pattern that starts with a
    // wildcard, sets no condition.
    if (first.len() &&
        (first.len() > _length || wtext::compareN(_wbuf, first.getWCStr(), first.len()) != 0))
        return false;
    if (count == 1)
        return true;
    uint32_t pos = first.len();
    for (int i = 1; i < count - 1; ++i) {
        const strtoken& part = parts[i];
        if (!part.len())
            continue;
        const int64_t at = findView(_wbuf, _length, pos, part);
        if (at < 0)
            return false;
        pos = static_cast<uint32_t>(at);
    }
    // The last part has to close the text. Its length is checked first, as the unsigned
    // subtraction would otherwise wrap.
    const strtoken& last = parts[count - 1];
    if (last.len() && (last.len() > _length ||
                       wtext::compareN(_wbuf + (_length - last.len()), last.getWCStr(),
                                       last.len()) != 0))
        return false;
    return true;
}

} // namespace vcore
