#include "framework/core/daytime.h"

#include "framework/core/str.h"
#include "framework/core/wtext.h"
#include "platform/sys/kernel.h"

namespace vcore {

namespace {

constexpr int64_t kTicksPerDay = 864'000'000'000;
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerMillisecond = 10'000;
constexpr uint64_t kUnixEpochTicks = 116'444'736'000'000'000;

const char16_t kSeparators[] = u":.,;- ";
const char16_t kIsoSeparators[] = u"TZ:.,;- ";

// A number as the station's C library reads one: leading white space and a sign allowed,
// decimal unless it begins with "0x". `digits` receives how many characters it took.
int32_t readNumber(const char16_t* text, size_t& digits)
{
    const char16_t* p = text;
    while (wtext::isSpace(*p))
        ++p;
    const int base = p[0] == u'0' && p[1] == u'x' ? 16 : 10;
    const char16_t* end = text;
    const int32_t v = wtext::toLong(text, &end, base);
    digits = end > p ? static_cast<size_t>(end - p) : 0;
    return v;
}

// Reads up to `count` numbers of `text` into `fields`: each from its start position; the next
// start is one behind the first separator at or after it. Stops when there is no separator or
// nothing behind it. Answers the position after the last separator used, or -1 when reading
// stopped for want of one.
int readFields(const str& text, const char16_t* separators, WORD* const* fields, int count)
{
    const char16_t* t = text.getWCStr();
    const int length = static_cast<int>(text.len());
    int start = 0;
    for (int i = 0; i < count; ++i) {
        size_t digits = 0;
        *fields[i] = static_cast<WORD>(readNumber(t + start, digits));
        const int sep = text.findChar(separators, start);
        if (sep < 0)
            return -1;
        start = sep + 1;
        if (start >= length)
            return -1;
    }
    return start;
}

} // namespace

daytime::daytime()
{
    getLocal();
}

daytime::daytime(uint64_t ticks, bool fill) : SYSTEMTIME{}
{
    _t.ticks = ticks;
    if (fill)
        update();
}

daytime::daytime(const char16_t* text)
{
    fromStr(str(text), false, false);
}

daytime::daytime(uint16_t day, uint16_t month, uint16_t year)
{
    getLocal();
    if (day >= 1 && day <= 31)
        wDay = day;
    // A month above 12 is taken and becomes December below.
    if (month != 0)
        wMonth = month;
    if (year != 0)
        wYear = year;
    wHour = wMinute = wSecond = wMilliseconds = 0;
    wDayOfWeek = 0;
    updateFileTime();
}

daytime& daytime::getLocal()
{
    GetLocalTime(this);
    SystemTimeToFileTime(this, &_t.file);
    return *this;
}

daytime& daytime::getUTC()
{
    GetSystemTime(this);
    SystemTimeToFileTime(this, &_t.file);
    return *this;
}

bool daytime::update()
{
    return FileTimeToSystemTime(&_t.file, this) != FALSE;
}

bool daytime::updateFileTime()
{
    if (wDay > 31)
        wDay = 31;
    if (wDay == 0)
        wDay = 1;
    if (wMonth > 12)
        wMonth = 12;
    if (wMonth == 0)
        wMonth = 1;
    FILETIME f{};
    while (!SystemTimeToFileTime(this, &f)) {
        if (wDay <= 28)
            return false;
        --wDay;
    }
    _t.file = f;
    return update();
}

bool daytime::toLocal()
{
    FILETIME local{};
    if (!FileTimeToLocalFileTime(&_t.file, &local))
        return false;
    _t.file = local;
    return update();
}

bool daytime::toUTC()
{
    FILETIME utc{};
    if (!LocalFileTimeToFileTime(&_t.file, &utc))
        return false;
    _t.file = utc;
    return update();
}

bool daytime::setLocal(int tick)
{
    ticksForm t = _t;
    if (tick != 0) {
        // Wraps like the tick count itself, so a reading from before a wrap still counts.
        const DWORD elapsed = GetTickCount() - static_cast<DWORD>(tick);
        t.ticks += static_cast<uint64_t>(elapsed) * kTicksPerMillisecond;
    }
    SYSTEMTIME local{};
    if (!FileTimeToSystemTime(&t.file, &local))
        return false;
    return SetLocalTime(&local) != FALSE;
}

bool daytime::setSystemTime()
{
    return SetSystemTime(this) != FALSE;
}

str& daytime::toStr(str& out) const
{
    out.sprintf(u"%02d.%02d.%d %02d:%02d:%02d", wDay, wMonth, wYear, wHour, wMinute, wSecond);
    return out;
}

str& daytime::timeToStr(str& out) const
{
    out.sprintf(u"%02d:%02d:%02d", wHour, wMinute, wSecond);
    return out;
}

str& daytime::toStrShort(str& out) const
{
    out.sprintf(u"%04d%02d%02d_%02d%02d%02d", wYear, wMonth, wDay, wHour, wMinute, wSecond);
    return out;
}

// A field the text does not reach keeps the current local time's value. Reading also stops
// when the last separator ends the text ("...T10:20:30Z"), so a trailing zone letter does not
// clear the milliseconds.
bool daytime::fromStr(const str& text, bool yearFirst, bool isoSeparators)
{
    getLocal();
    if (text.len() == 0)
        return true;
    WORD* const dayFirstOrder[] = {&wDay, &wMonth, &wYear, &wHour, &wMinute, &wSecond, &wMilliseconds};
    WORD* const yearFirstOrder[] = {&wYear, &wMonth, &wDay, &wHour, &wMinute, &wSecond, &wMilliseconds};
    readFields(text, isoSeparators ? kIsoSeparators : kSeparators,
               yearFirst || isoSeparators ? yearFirstOrder : dayFirstOrder, 7);
    return updateFileTime();
}

bool daytime::timeFromStr(const str& text)
{
    getLocal();
    if (text.len() == 0)
        return true;
    wHour = wMinute = wSecond = wMilliseconds = 0;
    WORD* const order[] = {&wHour, &wMinute, &wSecond};
    const int fraction = readFields(text, kSeparators, order, 3);
    if (fraction >= 0) {
        size_t digits = 0;
        const int32_t v = readNumber(text.getWCStr() + fraction, digits);
        // Tenths, hundredths or milliseconds, as the digits say.
        wMilliseconds = static_cast<WORD>(digits == 1 ? v * 100 : digits == 2 ? v * 10 : v);
    }
    return updateFileTime();
}

int daytime::diff_days(uint64_t a, uint64_t b)
{
    return static_cast<int>(static_cast<int64_t>(b - a) / kTicksPerDay);
}

double daytime::diff_secs(uint64_t a, uint64_t b)
{
    return static_cast<double>(static_cast<int64_t>(b - a)) / kTicksPerSecond;
}

int64_t daytime::timestamp() const
{
    return (static_cast<int64_t>(_t.ticks) - static_cast<int64_t>(kUnixEpochTicks)) / kTicksPerSecond;
}

} // namespace vcore
