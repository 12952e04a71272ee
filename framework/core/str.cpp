/*
 * Keeps text in a wide buffer, which is the authority, and an optional 8-bit copy derived from it.
 * An edit of the wide buffer sets stale8, and getStr converts again only when that flag is set. A
 * caller that writes into either buffer directly has to call updateStr or updateWStr afterwards,
 * so that the length and the other form agree again. Room is obtained through _checkLen, which
 * answers how many characters may be stored; a string that is fixed or cannot get memory therefore
 * clips its text instead of failing.
 */
#include "framework/core/str.h"

#include "framework/core/wtext.h"
#include "platform/sys/osText.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace vcore {

namespace {

// The 8-bit form of one character.
char byteOf(char16_t c)
{
    return static_cast<char>(c > 0xFF ? u'?' : c);
}

// Fresh buffers; null when the memory is not there.
char16_t* newWide(uint32_t capacity)
{
    return new (std::nothrow) char16_t[capacity]();
}

char* newBytes(uint32_t capacity)
{
    return new (std::nothrow) char[capacity]();
}

} // namespace

// A capacity of 65,536 characters or more is honoured like any other: nothing here depends on
// 16-bit sizes. Only when the memory asked for beyond the text is not there does the string fall
// back to what the text needs.
void str::_init(uint32_t needed, uint32_t asked, uint32_t flags)
{
    _flags = flags;
    _capacity = std::max(needed, asked);
    // Neither a text nor a size was asked for. The capacity must never be 0, since the terminator
    // is written right below and the rest of the class relies on capacity - 1.
    if (_capacity == 0)
        _capacity = 256;
    _wbuf = newWide(_capacity);
    if (!_wbuf && _capacity > needed) {
        _capacity = std::max<uint32_t>(needed, 1);
        _wbuf = newWide(_capacity);
    }
    if (!_wbuf)
        throw std::bad_alloc();
    _wbuf[0] = 0;
    _length = 0;
    // Failing to get the 8-bit buffer is tolerated here: _buf stays null and _ensure8 tries again
    // when the bytes are first wanted.
    if (_flags & eager8) {
        _buf = newBytes(_capacity);
        if (_buf)
            _buf[0] = 0;
    }
}

str::str(const char16_t* text, uint32_t capacity, int flags)
{
    // Clipped so that n + 1, the size with its terminator, still fits in 32 bits.
    const size_t n = std::min<size_t>(wtext::length(text), 0xfffffffeu);
    _init(text ? static_cast<uint32_t>(n + 1) : 8, capacity, static_cast<uint32_t>(flags) | stale8);
    _setUnits(text, static_cast<uint32_t>(n));
}

str::str(const char* text, uint32_t capacity, int flags)
{
    const size_t n = text ? std::min<size_t>(std::strlen(text), 0xfffffffeu) : 0;
    _init(text ? static_cast<uint32_t>(n + 1) : 8, capacity, static_cast<uint32_t>(flags) | eager8);
    setStr(text, static_cast<uint32_t>(n));
}

str::str(uint32_t capacity, int flags)
{
    _init(0, capacity ? capacity : 64, static_cast<uint32_t>(flags) | stale8);
}

str::str(const str& other)
{
    // The copy takes over the capacity and flags too, so a copy of a fixed string clips at the
    // same length. The text is copied by count, not up to a terminator.
    _init(other._length + 1, other._capacity, other._flags | stale8);
    _setUnits(other._wbuf, other._length);
}

str::str(const strtoken& view)
{
    _init(view.len() + 1, 0, 7);
    _setUnits(view.getWCStr(), view.len());
}

str::str(const GUID& guid)
{
    _init(256, 0, 1);
    StringFromGUID2(guid, _wbuf, static_cast<int>(_capacity));
    _length = static_cast<uint32_t>(wtext::length(_wbuf, _capacity - 1));
    _wbuf[_length] = 0;
}

str::~str()
{
    delete[] _wbuf;
    delete[] _buf;
    _wbuf = nullptr;
    _buf = nullptr;
    _capacity = 0;
    _length = 0;
}

uint32_t str::memSize() const
{
    return _capacity * (_buf ? 3 : 2);
}

// Makes room for n characters and a terminator, and answers how many characters may be stored,
// which can be fewer than n. With `discard` a reallocation drops the old text; without it the text
// is carried over. Growth doubles: capacity 64 and n = 100 give 128. Reallocation frees both
// buffers, so pointers into them do not survive this call.
uint32_t str::_checkLen(uint32_t n, bool discard)
{
    // Counted in 64 bits so that the largest n does not wrap to 0 and seem to fit.
    if (static_cast<uint64_t>(n) + 1 < _capacity)
        return n;
    if (!(_flags & growable))
        return _capacity - 1;
    uint64_t capacity = _capacity ? _capacity : 4;
    while (capacity <= n)
        capacity *= 2;
    // Past what 32 bits count, or without the memory, the string behaves as a fixed one.
    if (capacity > UINT32_MAX)
        return _capacity - 1;
    // n + 1 equal to the capacity fits as it is.
    if (capacity == _capacity)
        return n;
    char16_t* wide = newWide(static_cast<uint32_t>(capacity));
    char* bytes = nullptr;
    // Both buffers must have the same capacity, so either both are replaced or neither is. Nothing
    // of the string has been touched yet, and a failure leaves it whole.
    if (wide && _buf) {
        bytes = newBytes(static_cast<uint32_t>(capacity));
        if (!bytes) {
            delete[] wide;
            wide = nullptr;
        }
    }
    if (!wide)
        return _capacity - 1;
    if (discard) {
        wide[0] = 0;
        _length = 0;
    } else {
        std::memcpy(wide, _wbuf, (_length + 1) * sizeof(char16_t));
    }
    delete[] _wbuf;
    _wbuf = wide;
    if (_buf) {
        delete[] _buf;
        _buf = bytes;
        // The new byte buffer starts empty rather than converted; stale8 makes getStr fill it from
        // the wide text.
        _buf[0] = 0;
        _flags |= stale8;
    }
    _capacity = static_cast<uint32_t>(capacity);
    return n;
}

// True when `text` points into one of this string's own buffers. Writers ask before _checkLen,
// which may free the memory they are about to read.
bool str::_aliases(const void* text) const
{
    const auto* p = static_cast<const char*>(text);
    const auto* wide = reinterpret_cast<const char*>(_wbuf);
    if (p >= wide && p < wide + _capacity * sizeof(char16_t))
        return true;
    return _buf && p >= _buf && p < _buf + _capacity;
}

// Replaces the text by n units of `text` (which holds no terminator among them), clipped.
void str::_setUnits(const char16_t* text, uint32_t n)
{
    if (!text || n == 0) {
        _checkLen(0, true);
        _length = 0;
        _wbuf[0] = 0;
        _flags |= stale8;
        return;
    }
    // The text is part of this string, as when it is assigned a piece of itself. Work from a copy,
    // because growing would free the source and memcpy may not overlap.
    if (_aliases(text)) {
        const std::vector<char16_t> copy(text, text + n);
        _setUnits(copy.data(), n);
        return;
    }
    const uint32_t stored = std::min(_checkLen(n, true), n);
    std::memcpy(_wbuf, text, stored * sizeof(char16_t));
    _length = stored;
    _wbuf[_length] = 0;
    _flags |= stale8;
}

void str::_appendUnits(const char16_t* text, uint32_t n)
{
    if (!text || n == 0)
        return;
    if (_aliases(text)) {
        const std::vector<char16_t> copy(text, text + n);
        _appendUnits(copy.data(), n);
        return;
    }
    // Added in 64 bits, then clipped for _checkLen. On a fixed string of capacity 8 holding 5
    // characters, appending 4 wants 9, gets room for 7 and stores 2.
    const uint64_t wanted = static_cast<uint64_t>(_length) + n;
    const uint32_t room = _checkLen(static_cast<uint32_t>(std::min<uint64_t>(wanted, 0xfffffffeu)), false);
    if (room <= _length)
        return;
    const uint32_t stored = static_cast<uint32_t>(std::min<uint64_t>(room - _length, n));
    std::memcpy(_wbuf + _length, text, stored * sizeof(char16_t));
    _length += stored;
    _wbuf[_length] = 0;
    _flags |= stale8;
}

void str::_ensure8()
{
    if (!_buf) {
        _buf = newBytes(_capacity);
        if (!_buf)
            throw std::bad_alloc();
        _buf[0] = 0;
        _flags |= stale8;
    }
}

char* str::getStr()
{
    _ensure8();
    // Converts one character to one byte, so both forms have the same length. Characters above
    // 0xFF become '?', and those do not come back if updateStr is called later.
    if (_flags & stale8) {
        for (uint32_t i = 0; i < _length; ++i)
            _buf[i] = byteOf(_wbuf[i]);
        _buf[_length] = 0;
        _flags &= ~stale8;
    }
    return _buf;
}

// Takes over what a caller wrote into the 8-bit buffer. With n = 0 the length is found by the
// terminator; otherwise n counts, even across zero bytes. Without an 8-bit buffer there is nothing
// to take.
void str::updateStr(uint32_t n)
{
    if (!_buf)
        return;
    uint32_t length = n ? n : static_cast<uint32_t>(strnlen(_buf, _capacity));
    // The caller's count is not trusted beyond the buffer.
    length = std::min(length, _capacity - 1);
    _buf[length] = 0;
    // Through unsigned char, so that byte 0xE9 becomes U+00E9 and is not sign-extended to 0xFFE9.
    for (uint32_t i = 0; i < length; ++i)
        _wbuf[i] = static_cast<unsigned char>(_buf[i]);
    _length = length;
    _wbuf[_length] = 0;
    _flags &= ~stale8;
}

void str::updateWStr(uint32_t n)
{
    // The terminator gives the least length, and a larger n extends it, so a caller can keep zeros
    // inside the text. A smaller n does not shorten it.
    uint32_t length = static_cast<uint32_t>(wtext::length(_wbuf, _capacity));
    if (n > length)
        length = n;
    length = std::min(length, _capacity - 1);
    _length = length;
    _wbuf[_length] = 0;
    _flags |= stale8;
}

BSTR str::oleStr() const
{
    return SysAllocString(_wbuf);
}

void str::copyTo(char16_t* dest) const
{
    if (dest)
        std::memcpy(dest, _wbuf, (_length + 1) * sizeof(char16_t));
}

void str::copyTo(char* dest)
{
    if (dest)
        std::strcpy(dest, getStr());
}

// Gives back the 8-bit buffer and the spare wide room. Pointers got from getStr end here. If the
// smaller buffer cannot be had, the larger one simply stays.
void str::compact()
{
    delete[] _buf;
    _buf = nullptr;
    _flags |= stale8;
    if (_capacity > _length + 1) {
        char16_t* wide = newWide(_length + 1);
        if (!wide)
            return;
        std::memcpy(wide, _wbuf, (_length + 1) * sizeof(char16_t));
        delete[] _wbuf;
        _wbuf = wide;
        _capacity = _length + 1;
    }
}

void str::setWStr(const char16_t* text, uint32_t n)
{
    _setUnits(text, static_cast<uint32_t>(wtext::length(text, n)));
}

str& str::operator=(const char16_t* text)
{
    setWStr(text, 0x3fffffff);
    return *this;
}

str& str::operator=(const str& other)
{
    if (this != &other)
        _setUnits(other._wbuf, other._length);
    return *this;
}

str& str::operator=(const strtoken& view)
{
    _setUnits(view.getWCStr(), view.len());
    return *this;
}

void str::setStr(const char* text, uint32_t n)
{
    const uint32_t count = text ? static_cast<uint32_t>(strnlen(text, n)) : 0;
    if (count && _aliases(text)) {
        const std::string copy(text, count);
        setStr(copy.c_str(), count);
        return;
    }
    const uint32_t stored = count ? std::min(_checkLen(count, true), count) : 0;
    if (!count)
        _checkLen(0, true);
    for (uint32_t i = 0; i < stored; ++i)
        _wbuf[i] = static_cast<unsigned char>(text[i]);
    _length = stored;
    _wbuf[_length] = 0;
    // An existing byte buffer is filled from the same source, so the two forms agree and stale8
    // can be cleared, even if _checkLen has just set it.
    if (_buf) {
        std::memcpy(_buf, text ? text : "", stored);
        _buf[stored] = 0;
        _flags &= ~stale8;
    } else {
        _flags |= stale8;
    }
}

str& str::operator=(const char* text)
{
    setStr(text, 0x3fffffff);
    return *this;
}

void str::setWStrNet(const char16_t* text, uint32_t n)
{
    // Measured before swapping, which is sound because a zero unit is zero in either byte order.
    // Each unit then has its halves exchanged: 0x4100 becomes 0x0041.
    const uint32_t count = static_cast<uint32_t>(wtext::length(text, n));
    std::vector<char16_t> swapped(count);
    for (uint32_t i = 0; i < count; ++i)
        swapped[i] = static_cast<char16_t>((text[i] >> 8) | (text[i] << 8));
    _setUnits(swapped.data(), count);
}

void str::append(const char16_t* text, uint32_t n)
{
    _appendUnits(text, static_cast<uint32_t>(wtext::length(text, n)));
}

str& str::operator+=(const char16_t* text)
{
    append(text, 0x3fffffff);
    return *this;
}

void str::Append(const str& other)
{
    _appendUnits(other._wbuf, other._length);
}

str& str::operator+=(const strtoken& view)
{
    _appendUnits(view.getWCStr(), view.len());
    return *this;
}

void str::appendChar(char16_t c)
{
    _appendUnits(&c, 1);
}

str& str::operator+=(char16_t c)
{
    appendChar(c);
    return *this;
}

str& str::operator+=(char c)
{
    appendChar(static_cast<unsigned char>(c));
    return *this;
}

void str::appendPascal(const char* p)
{
    if (!p)
        return;
    // The first byte is the length, 0 to 255, read unsigned so that counts above 127 do not turn
    // negative.
    const auto count = static_cast<unsigned char>(p[0]);
    std::vector<char16_t> chars(count);
    for (unsigned i = 0; i < count; ++i)
        chars[i] = static_cast<unsigned char>(p[1 + i]);
    _appendUnits(chars.data(), count);
}

void str::toPascal(char* dest)
{
    if (!dest)
        return;
    const char* bytes = getStr();
    const uint32_t count = std::min<uint32_t>(_length, 255);
    dest[0] = static_cast<char>(count);
    std::memcpy(dest + 1, bytes, count);
    // The destination needs at most 256 bytes. A full 255 characters use them all with the length
    // byte, so no terminator is written then.
    if (count < 255)
        dest[1 + count] = 0;
}

void str::insert(int pos, const char16_t* text, uint32_t n)
{
    const uint32_t count = static_cast<uint32_t>(wtext::length(text, n));
    if (!count)
        return;
    if (pos < 0)
        pos = 0;
    if (static_cast<uint32_t>(pos) >= _length) {
        _appendUnits(text, count);
        return;
    }
    // Built aside and then copied back, so `text` may lie within this string. If room is short the
    // end is lost: "XY" at 1 in "abc" with a fixed capacity of 5 leaves "aXYb".
    std::vector<char16_t> result(_wbuf, _wbuf + pos);
    result.insert(result.end(), text, text + count);
    result.insert(result.end(), _wbuf + pos, _wbuf + _length);
    const uint32_t total = static_cast<uint32_t>(std::min<size_t>(result.size(), 0xfffffffeu));
    const uint32_t stored = std::min(_checkLen(total, true), total);
    std::memcpy(_wbuf, result.data(), stored * sizeof(char16_t));
    _length = stored;
    _wbuf[_length] = 0;
    _flags |= stale8;
}

void str::remove(int pos, int n)
{
    int64_t first = pos;
    int64_t count = n;
    // The part of the range before the start counts as removed: pos = -2 with n = 5 removes the
    // first 3 characters.
    if (first < 0) {
        count += first;
        first = 0;
    }
    if (count <= 0 || first >= _length)
        return;
    count = std::min<int64_t>(count, _length - first);
    // The extra unit moves the terminator along with the tail.
    std::memmove(_wbuf + first, _wbuf + first + count,
                 (_length - first - count + 1) * sizeof(char16_t));
    _length -= static_cast<uint32_t>(count);
    _flags |= stale8;
}

void str::removeTo(const char16_t* text)
{
    const int at = findStr(text, 0);
    if (at < 0)
        return;
    remove(0, at + static_cast<int>(wtext::length(text)));
}

// Appends n copies of c behind the present text and does not replace it; a string that cannot grow
// takes as many as fit.
void str::fill(char16_t c, uint32_t n)
{
    if (!n)
        return;
    const uint64_t wanted = static_cast<uint64_t>(_length) + n;
    const uint32_t room = _checkLen(static_cast<uint32_t>(std::min<uint64_t>(wanted, 0xfffffffeu)), false);
    while (_length < room && n--)
        _wbuf[_length++] = c;
    _wbuf[_length] = 0;
    _flags |= stale8;
}

void str::lower()
{
    for (uint32_t i = 0; i < _length; ++i)
        _wbuf[i] = wtext::toLower(_wbuf[i]);
    _flags |= stale8;
}

void str::upper()
{
    for (uint32_t i = 0; i < _length; ++i)
        _wbuf[i] = wtext::toUpper(_wbuf[i]);
    _flags |= stale8;
}

void str::trimStr(const char16_t* set)
{
    if (!set || !_length)
        return;
    uint32_t first = 0;
    while (first < _length && wtext::findChar(set, _wbuf[first]))
        ++first;
    uint32_t end = _length;
    while (end > first && wtext::findChar(set, _wbuf[end - 1]))
        --end;
    if (first == 0 && end == _length)
        return;
    std::memmove(_wbuf, _wbuf + first, (end - first) * sizeof(char16_t));
    _length = end - first;
    _wbuf[_length] = 0;
    _flags |= stale8;
}

void str::cleanStr(const char16_t* set)
{
    if (!set)
        return;
    uint32_t kept = 0;
    // Compacts in place: `kept` never passes i, so no character is overwritten before it has been
    // read.
    for (uint32_t i = 0; i < _length; ++i)
        if (!wtext::findChar(set, _wbuf[i]))
            _wbuf[kept++] = _wbuf[i];
    _length = kept;
    _wbuf[_length] = 0;
    _flags |= stale8;
}

void str::cleanStr(const char16_t* set, char16_t repl, int n, bool lower)
{
    // Zero, a negative n or one beyond the end means the whole text.
    const uint32_t count = n <= 0 || static_cast<uint32_t>(n) >= _length ? _length
                                                                          : static_cast<uint32_t>(n);
    for (uint32_t i = 0; i < count; ++i) {
        if (set && wtext::findChar(set, _wbuf[i]))
            _wbuf[i] = repl;
        else if (lower)
            _wbuf[i] = wtext::toLower(_wbuf[i]);
    }
    _flags |= stale8;
}

// Cuts off and returns the text before the separator, and drops the separator itself. "a,b" gives
// "a" and leaves "b"; the next call gives "b" and leaves nothing. An empty field after a last
// separator thus looks the same as the end.
str str::tok(char16_t sep)
{
    const int at = findChar(sep, 0);
    const uint32_t n = at < 0 ? _length : static_cast<uint32_t>(at);
    str head(n + 1, 7);
    head._setUnits(_wbuf, n);
    if (at < 0)
        _setUnits(nullptr, 0);
    else
        remove(0, at + 1);
    return head;
}

str str::operator+(const char16_t* text) const
{
    // Growable whatever this string's own flags are, so the sum is not held to a fixed left side's
    // capacity.
    str sum(_wbuf, 0, growable);
    sum += text;
    return sum;
}

str str::locale(const char16_t* name, int category)
{
    // Locale names are ASCII; the runtime takes them in its own 8-bit form.
    const std::string asked = name ? platform::toOsText(name) : std::string();
    // A null name only asks for the current locale; any other changes it for the whole process.
    // The answer is the runtime's own storage, which a later setlocale may overwrite, so it is
    // copied into a str.
    const char* now = std::setlocale(category, name ? asked.c_str() : nullptr);
    return now ? str(platform::fromOsText(now).c_str()) : str();
}

strtoken str::left(uint32_t n) const
{
    return strtoken(_wbuf, std::min(n, _length));
}

strtoken str::right(uint32_t n) const
{
    n = std::min(n, _length);
    return strtoken(_wbuf + (_length - n), n);
}

strtoken str::mid(int pos, int n) const
{
    int64_t first = pos;
    int64_t count = n;
    // As in remove, a negative start uses up part of the count: mid(-1, 3) gives the first 2
    // characters. A start past the end gives an empty piece.
    if (first < 0) {
        count += first;
        first = 0;
    }
    if (first > _length)
        first = _length;
    count = std::max<int64_t>(0, std::min<int64_t>(count, _length - first));
    return strtoken(_wbuf + first, static_cast<uint32_t>(count));
}

} // namespace vcore
