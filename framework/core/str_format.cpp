#include "framework/core/str.h"

#include "framework/core/internal/clocale.h"
#include "framework/core/internal/numberText.h"
#include "framework/core/wformat.h"
#include "framework/core/wtext.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace vcore {

namespace {

// The formatting room differs between the two framework builds, and with it how long a line a
// fixed string can take: the older build (Fenrow, Brisco, Pellam) gives small strings room for
// 256 characters and lets the formatter fill the whole buffer; the newer one (Kelvo and the
// replay plug-ins) gives room for 1024 and holds the last unit back.
#if defined(V_FRAMEWORK_CLASSIC)
constexpr uint32_t kRoomBelow = 64;
constexpr uint32_t kRoomFor = 256;
constexpr uint32_t kHeldBack = 0;
#else
constexpr uint32_t kRoomBelow = 1024;
constexpr uint32_t kRoomFor = 1024;
constexpr uint32_t kHeldBack = 1;
#endif

// Formats into a buffer of our own first: the arguments may point into the string that
// receives the result. At most `limit` units are kept, and the work stays within them: a fixed
// string clips the text anyway, whatever width or precision a format asks for.
template <typename C, typename F, typename Run>
std::vector<C> formatAll(const F* format, va_list args, Run run, size_t limit)
{
    std::vector<C> out(std::min<size_t>(limit, 255) + 1);
    va_list copy;
    va_copy(copy, args);
    formatResult r = run(out.data(), out.size(), format, copy);
    va_end(copy);
    if (r.truncated() && out.size() <= limit) {
        out.resize(std::min(r.needed, limit) + 1);
        va_copy(copy, args);
        r = run(out.data(), out.size(), format, copy);
        va_end(copy);
    }
    out.resize(r.length);
    return out;
}

std::vector<char16_t> formatWide(const char16_t* format, va_list args, size_t limit)
{
    return formatAll<char16_t>(format, args, vformatW, limit);
}

} // namespace

size_t str::_formatLimit(uint32_t reserve) const
{
    if (_flags & growable)
        return 0xfffffffdu; // the longest text a string holds
    return _capacity > reserve ? _capacity - reserve - 1 : 0;
}

// Stores formatted text: `reserve` units of the buffer are held back from the formatter, and a
// growable string grows until the whole text fits. `roomFor` (when not 0) is the room a string
// below `roomBelow` makes first, or, with `roomBelow` 0, the room every string makes.
void str::_storeFormatted(const void* units, size_t size, bool bytes, uint32_t reserve,
                          uint32_t roomBelow, uint32_t roomFor)
{
    if (roomFor && (!roomBelow || _capacity < roomBelow))
        _checkLen(roomFor, true);
    const uint32_t needed = static_cast<uint32_t>(std::min<size_t>(size, 0xfffffffdu));
    if (_capacity <= reserve + needed)
        _checkLen(needed + reserve, true);
    const uint32_t room = _capacity > reserve ? _capacity - reserve : 0;
    const uint32_t stored = room ? std::min(needed, room - 1) : 0;
    if (bytes) {
        _ensure8();
        std::memcpy(_buf, units, stored);
        _buf[stored] = 0;
        updateStr(stored);
        return;
    }
    std::memcpy(_wbuf, units, stored * sizeof(char16_t));
    _length = stored;
    _wbuf[_length] = 0;
    _flags |= stale8;
}

void str::sprintf(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // The arguments are read before the string changes: they may point into it.
    const std::vector<char16_t> text = formatWide(format, args, _formatLimit(kHeldBack));
    va_end(args);
    _storeFormatted(text.data(), text.size(), false, kHeldBack, kRoomBelow, kRoomFor);
}

void str::Format(uint32_t capacity, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::vector<char16_t> text = formatWide(format, args, _formatLimit(0));
    va_end(args);
    _storeFormatted(text.data(), text.size(), false, 0, 0, capacity);
}

void str::sprintfArgs(const char16_t* format, va_list args, bool wide)
{
    if (wide) {
        const std::vector<char16_t> text = formatWide(format, args, _formatLimit(kHeldBack));
        _storeFormatted(text.data(), text.size(), false, kHeldBack, kRoomBelow, kRoomFor);
        return;
    }
    std::string narrow;
    for (const char16_t* p = format; p && *p; ++p)
        narrow += static_cast<char>(*p > 0xFF ? u'?' : *p);
    const std::vector<char> bytes = formatAll<char>(narrow.c_str(), args, vformatA, _formatLimit(kHeldBack));
    _storeFormatted(bytes.data(), bytes.size(), true, kHeldBack, kRoomBelow, kRoomFor);
}

void str::time(const char16_t* format, const struct tm* tm)
{
    _checkLen(128, true);
    struct tm now {};
    if (!tm) {
        const time_t t = ::time(nullptr);
        localtime_r(&t, &now);
        tm = &now;
    }
    const uint32_t limit = std::min<uint32_t>(127, _capacity - 1);
    std::u16string out;
    // Each conversion goes through the C library on its own, so the literal text keeps every
    // character, whatever its value.
    for (const char16_t* p = format; p && *p && out.size() < limit;) {
        if (*p != u'%') {
            out += *p++;
            continue;
        }
        std::string directive = "%";
        ++p;
        while (*p == u'#' || *p == u'E' || *p == u'O')
            directive += static_cast<char>(*p++);
        if (!*p)
            break;
        directive += static_cast<char>(*p < 0x80 ? *p : u'?');
        ++p;
        char piece[128];
        const size_t n = strftime_l(piece, sizeof piece, directive.c_str(), tm, internal::cLocale());
        for (size_t i = 0; i < n; ++i)
            out += static_cast<unsigned char>(piece[i]);
    }
    _setUnits(out.data(), static_cast<uint32_t>(std::min<size_t>(out.size(), limit)));
}

str str::toStr(int n)
{
    str s(64, 7);
    char16_t text[16];
    formatW(text, 16, u"%d", n);
    s = text;
    return s;
}

str str::toStr(double v, int decimals)
{
    str s(64, 7);
    char16_t text[64];
    const formatResult r = formatW(text, 64, u"%.12Lf", v);
    if (r.truncated()) {
        std::vector<char16_t> big(r.needed + 1);
        formatW(big.data(), big.size(), u"%.12Lf", v);
        s = big.data();
    } else {
        s = text;
    }
    internal::cutTrailingZeros(s, std::max(decimals, 0));
    return s;
}

int32_t str::toLong(char16_t** end) const
{
    const char16_t* stop = nullptr;
    const int32_t v = internal::readLong(_wbuf, &stop);
    if (end)
        *end = const_cast<char16_t*>(stop);
    return v;
}

int64_t str::toInt64(char16_t** end) const
{
    const char16_t* stop = nullptr;
    const int64_t v = internal::readInt64(_wbuf, &stop);
    if (end)
        *end = const_cast<char16_t*>(stop);
    return v;
}

double str::toDouble(char16_t** end) const
{
    if (!(_wbuf[0] == u'0' && _wbuf[1] == u'x') && wtext::findChar(_wbuf, u',')) {
        std::u16string copy(_wbuf, _length);
        for (char16_t& c : copy)
            c = c == u',' ? u'.' : wtext::toLower(c);
        return wtext::toDouble(copy.c_str(), nullptr);
    }
    const char16_t* stop = nullptr;
    const double v = internal::readReal(_wbuf, &stop);
    if (end)
        *end = const_cast<char16_t*>(stop);
    return v;
}

} // namespace vcore
