/*
 * Formats printf-style text into a caller's buffer of 16-bit or 8-bit units and counts the full
 * length even when it does not fit. The public functions all end in run(), which walks the format
 * once, fills a Directive for each '%' and takes the arguments in the order the format names them.
 * Numbers pass through cFormat(), where the C library makes the digits without a width, and then
 * putNumber(), which adds the padding; texts and characters are laid out here directly. All output
 * goes through one Sink, which decides what still fits, so the code that produces text needs no
 * checks of the buffer's end.
 */
#include "framework/core/wformat.h"

#include "framework/core/internal/clocale.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

namespace vcore {

namespace {

// Writes what fits and counts everything, so the caller learns the size it would need.
template <typename C>
class Sink {
public:
    // A null buffer counts as capacity 0, so a call can measure a text without writing it.
    Sink(C* out, size_t capacity) : out_(out), capacity_(out ? capacity : 0) {}

    void put(char16_t c)
    {
        // One unit stays free for the terminator: with capacity 4, positions 0 to 2 are written
        // and later ones only counted.
        if (pos_ + 1 < capacity_)
            out_[pos_] = unit(c);
        ++pos_;
    }

    // The loop ends with the buffer while pos_ still grows by the full n, so a huge width costs no
    // more than the room left.
    void repeat(char16_t c, size_t n)
    {
        for (size_t i = 0; i < n && pos_ + i + 1 < capacity_; ++i)
            out_[pos_ + i] = unit(c);
        pos_ += n;
    }

    formatResult finish()
    {
        formatResult r;
        r.needed = pos_;
        if (capacity_ == 0)
            return r;
        // pos_ may lie past the buffer: ten characters into capacity 4 give needed 10, length 3
        // and the terminator at index 3.
        r.length = pos_ < capacity_ ? pos_ : capacity_ - 1;
        out_[r.length] = 0;
        return r;
    }

private:
    static C unit(char16_t c)
    {
        if constexpr (sizeof(C) == 1)
            return static_cast<C>(c > 0xFF ? u'?' : c);
        else
            return c;
    }

    C* out_;
    size_t capacity_;
    size_t pos_ = 0;
};

// L is a single 'l' and BigL a capital 'L'; LL stands for both "ll" and "I64".
enum class Size { None, H, L, LL, BigL, Z };

struct Directive {
    bool minus = false;
    bool plus = false;
    bool space = false;
    bool hash = false;
    bool zero = false;
    size_t width = 0;
    // -1 means that no precision was given, which differs from 0: "%.0f" asks for no decimals,
    // "%f" for the default.
    int precision = -1;
    Size size = Size::None;
    // 0 when the format ended early or the character is not ASCII; run() then copies the directive
    // as written.
    char conv = 0;
};

// Width and precision digits, saturated so that an absurd number cannot overflow.
template <typename F>
int readNumber(const F*& p)
{
    // Without digits the result is 0 and p stays put, so "%.f" gets precision 0 and "%d" width 0.
    int n = 0;
    // Up to 214748363 there is room for one more digit (at most 2147483639); above that n sticks
    // at INT_MAX while the remaining digits are still consumed.
    for (; *p >= '0' && *p <= '9'; ++p)
        n = n > (INT_MAX - 9) / 10 ? INT_MAX : n * 10 + (*p - '0');
    return n;
}

template <typename C>
void pad(Sink<C>& sink, char16_t c, size_t textLength, size_t width)
{
    // The width is a minimum and never cuts text; the test also keeps the unsigned difference from
    // wrapping.
    if (width > textLength)
        sink.repeat(c, width - textLength);
}

// A number as the C library writes it, where a long run of zeros that a huge precision asks for
// is only counted: the text is head, then `zeros` zeros, then tail. So neither formatting nor
// writing costs more than the output can hold, whatever the precision.
struct NumberText {
    std::string head;
    size_t zeros = 0;
    std::string tail;

    size_t size() const { return head.size() + zeros + tail.size(); }
    // Needs i < size(). With head "12", three zeros and tail "e5", at(4) is '0' and at(5) is 'e'.
    char at(size_t i) const
    {
        if (i < head.size())
            return head[i];
        i -= head.size();
        return i < zeros ? '0' : tail[i - zeros];
    }
};

// Writes the characters from `from` up to but not including `to`, cutting that range against head,
// zeros and tail in turn. The zeros go to the sink as one block, so their number does not matter
// for the cost.
template <typename C>
void putRange(Sink<C>& sink, const NumberText& text, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < text.head.size(); ++i)
        sink.put(static_cast<unsigned char>(text.head[i]));
    const size_t zerosFrom = std::max(from, text.head.size());
    const size_t zerosTo = std::min(to, text.head.size() + text.zeros);
    if (zerosTo > zerosFrom)
        sink.repeat(u'0', zerosTo - zerosFrom);
    for (size_t i = std::max(from, text.head.size() + text.zeros); i < to; ++i)
        sink.put(static_cast<unsigned char>(text.tail[i - text.head.size() - text.zeros]));
}

// Writes a number that the C library formatted without width, then pads it to the width.
// Zeros go after the sign and a "0x" prefix, as printf puts them.
template <typename C>
void putNumber(Sink<C>& sink, const NumberText& body, const Directive& directive, bool zeroAllowed)
{
    const size_t n = body.size();
    // Tested before the zero flag, so '-' wins over '0' and the padding on the right is always
    // spaces.
    if (directive.minus) {
        putRange(sink, body, 0, n);
        pad(sink, u' ', n, directive.width);
        return;
    }
    if (directive.zero && zeroAllowed) {
        size_t prefix = 0;
        if (prefix < n && (body.at(0) == '-' || body.at(0) == '+' || body.at(0) == ' '))
            ++prefix;
        if (directive.hash && (directive.conv == 'x' || directive.conv == 'X') && prefix + 1 < n &&
            body.at(prefix) == '0' && (body.at(prefix + 1) == 'x' || body.at(prefix + 1) == 'X'))
            prefix += 2;
        putRange(sink, body, 0, prefix);
        // The sign or prefix is out already, so the zeros land behind it: -42 with "%08d" becomes
        // "-0000042", and 255 with "%#06x" becomes "0x00ff".
        pad(sink, u'0', n, directive.width);
        putRange(sink, body, prefix, n);
        return;
    }
    pad(sink, u' ', n, directive.width);
    putRange(sink, body, 0, n);
}

// Precisions beyond these only add zeros: a 64-bit integer has at most 22 digits, and the exact
// decimal value of a double at most 767 significant digits and 1074 decimals.
constexpr int kIntegerPrecision = 64;
constexpr int kRealPrecision = 1100;

// The C library formats the digits; the flags that change them travel along, width does not.
template <typename T>
NumberText cFormat(const Directive& directive, const char* size, T value)
{
    const bool real = std::is_floating_point_v<T>;
    const int cap = real ? kRealPrecision : kIntegerPrecision;
    const int precision = std::min(directive.precision, cap);
    std::string f = "%";
    if (directive.plus)
        f += '+';
    if (directive.space)
        f += ' ';
    if (directive.hash)
        f += '#';
    // A precision of -1 is left out of the format, so the C library applies its own default, six
    // for reals.
    if (precision >= 0)
        f += '.' + std::to_string(precision);
    f += size;
    f += directive.conv;
    // Must cover both snprintf calls below, because the decimal point they write depends on the
    // locale.
    internal::CLocaleScope cLocale;
    NumberText text;
    char small[128];
    // The first call also yields the length. Only a text of 128 characters or more, such as 1e200
    // with "%f", needs the second call into a buffer of the exact size.
    const int n = std::snprintf(small, sizeof small, f.c_str(), value);
    // A failed conversion leaves the text empty; putNumber() still pads it to the width.
    if (n < 0)
        return text;
    if (static_cast<size_t>(n) < sizeof small) {
        text.head.assign(small, static_cast<size_t>(n));
    } else {
        text.head.assign(static_cast<size_t>(n) + 1, '\0');
        std::snprintf(text.head.data(), text.head.size(), f.c_str(), value);
        text.head.resize(static_cast<size_t>(n));
    }
    // Also the way out when no precision was given, since -1 is below either cap.
    if (directive.precision <= cap)
        return text;
    // The zeros of the precision beyond the cap: an integer's lead its digits (after the sign
    // and a "0x"); a real's follow its digits (before an exponent). %g drops them unless '#'.
    size_t at = text.head.size();
    if constexpr (real) {
        const char c = static_cast<char>(directive.conv | 0x20);
        // Infinity and NaN have no digits to extend, so they take no extra zeros either.
        if (!std::isfinite(static_cast<double>(value)) || (c == 'g' && !directive.hash))
            return text;
        // With "%.1200e" the 100 missing zeros must go before the exponent; behind it they would
        // change the value. Without an exponent they go at the end.
        const size_t exponent = text.head.find_first_of("eE");
        if (exponent != std::string::npos)
            at = exponent;
    } else {
        at = 0;
        if (at < text.head.size() && (text.head[0] == '-' || text.head[0] == '+' || text.head[0] == ' '))
            ++at;
        if (at + 1 < text.head.size() && text.head[at] == '0' &&
            (text.head[at + 1] == 'x' || text.head[at + 1] == 'X'))
            at += 2;
    }
    // For -5 with "%.70d" the library wrote '-' and 64 digits: the head becomes "-", zeros is 6
    // and the tail holds the 64 digits, 70 digits in all.
    text.zeros = static_cast<size_t>(directive.precision - cap);
    text.tail = text.head.substr(at);
    text.head.resize(at);
    return text;
}

// Lays out a text of either width. The precision limits how many characters are looked at, not
// just written, so a text that has at least that many needs no terminator.
template <typename C>
void putText(Sink<C>& sink, const Directive& directive, const void* text, bool wideText)
{
    static const char null[] = "(null)";
    bool wide = wideText;
    if (!text) {
        text = null;
        wide = false;
    }
    const size_t max = directive.precision >= 0 ? static_cast<size_t>(directive.precision) : SIZE_MAX;
    size_t n = 0;
    if (wide) {
        const auto* t = static_cast<const char16_t*>(text);
        while (n < max && t[n])
            ++n;
    } else {
        const auto* t = static_cast<const unsigned char*>(text);
        while (n < max && t[n])
            ++n;
    }
    if (!directive.minus)
        pad(sink, directive.zero ? u'0' : u' ', n, directive.width);
    // Reading bytes as unsigned char keeps those from 0x80 up from being sign-extended into other
    // characters.
    for (size_t i = 0; i < n; ++i)
        sink.put(wide ? static_cast<const char16_t*>(text)[i]
                      : static_cast<const unsigned char*>(text)[i]);
    if (directive.minus)
        pad(sink, u' ', n, directive.width);
}

// Precision plays no part for a character. A value of 0 is written and counted like any other, so
// the output can hold a zero unit before its terminator.
template <typename C>
void putChar(Sink<C>& sink, const Directive& directive, char16_t c)
{
    if (!directive.minus)
        pad(sink, directive.zero ? u'0' : u' ', 1, directive.width);
    sink.put(c);
    if (directive.minus)
        pad(sink, u' ', 1, directive.width);
}

// Wide or 8-bit argument for c, s, C and S: h and l decide, else the case of the conversion
// against the width of the format.
bool wideArgument(const Directive& directive, bool wideFormat)
{
    if (directive.size == Size::H)
        return false;
    if (directive.size == Size::L)
        return true;
    const bool lower = directive.conv == 'c' || directive.conv == 's';
    // Both true means a lower-case letter in a wide format, both false an upper-case one in an
    // 8-bit format; either way the argument is wide.
    return lower == wideFormat;
}

template <typename F, typename C>
formatResult run(C* out, size_t capacity, const F* format, va_list args)
{
    constexpr bool wideFormat = sizeof(F) == 2;
    Sink<C> sink(out, capacity);
    // A null format gives an empty text, terminated if there is room for it.
    if (!format)
        return sink.finish();
    for (const F* p = format; *p;) {
        if (*p != '%') {
            // The unsigned step keeps format bytes from 0x80 up from turning into 0xFFxx.
            sink.put(static_cast<std::make_unsigned_t<F>>(*p++));
            continue;
        }
        // Kept so that an unknown directive can be copied from its '%' onwards.
        const F* start = p++;
        Directive directive;
        // Flags may come in any order and repeat; a '0' here is a flag, so the width starts at the
        // first other digit.
        for (;; ++p) {
            if (*p == '-')
                directive.minus = true;
            else if (*p == '+')
                directive.plus = true;
            else if (*p == ' ')
                directive.space = true;
            else if (*p == '#')
                directive.hash = true;
            else if (*p == '0')
                directive.zero = true;
            else
                break;
        }
        if (*p == '*') {
            ++p;
            // Widened before the sign is flipped, because -INT_MIN does not fit an int. A width
            // argument of -8 means left-aligned in 8.
            const long long w = va_arg(args, int);
            if (w < 0)
                directive.minus = true;
            directive.width = static_cast<size_t>(w < 0 ? -w : w);
        } else {
            directive.width = static_cast<size_t>(readNumber(p));
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                const int precision = va_arg(args, int);
                // A negative precision argument counts as none given.
                directive.precision = precision < 0 ? -1 : precision;
            } else {
                directive.precision = readNumber(p);
            }
        }
        // Only one 'h' is a size. In "%hhd" the second becomes an unknown conversion, so the
        // directive appears as written and takes no argument.
        if (*p == 'h') {
            directive.size = Size::H;
            ++p;
        } else if (*p == 'l') {
            ++p;
            directive.size = Size::L;
            if (*p == 'l') {
                directive.size = Size::LL;
                ++p;
            }
        } else if (*p == 'L') {
            directive.size = Size::BigL;
            ++p;
        } else if (*p == 'z') {
            directive.size = Size::Z;
            ++p;
        } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            directive.size = Size::LL;
            p += 3;
        }
        // At the end of the format p stays on the terminator, which ends the outer loop; a lone
        // '%' at the end is then printed as it is.
        const F conv = *p;
        if (conv)
            ++p;
        // Without the range test a wide character such as U+0164 would be cut to 0x64 and taken
        // for 'd'.
        directive.conv = conv > 0 && conv < 0x80 ? static_cast<char>(conv) : 0;
        switch (directive.conv) {
        case 'd':
        case 'i': {
            // Each size is read as the type the caller passed and then widened, so cFormat() needs
            // only "ll". A short arrives as int and is cut back: 65537 with "%hd" prints 1.
            long long v;
            if (directive.size == Size::H)
                v = static_cast<short>(va_arg(args, int));
            else if (directive.size == Size::LL)
                v = va_arg(args, long long);
            else if (directive.size == Size::Z)
                v = va_arg(args, ptrdiff_t);
            else
                v = va_arg(args, int);
            // For integers a given precision switches the zero flag off: 5 with "%08.3d" is five
            // spaces and "005".
            putNumber(sink, cFormat(directive, "ll", v), directive, directive.precision < 0);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            // Reading 32-bit arguments as unsigned keeps the upper half zero: -1 with "%x" prints
            // ffffffff, not sixteen digits.
            unsigned long long v;
            if (directive.size == Size::H)
                v = static_cast<unsigned short>(va_arg(args, unsigned));
            else if (directive.size == Size::LL)
                v = va_arg(args, unsigned long long);
            else if (directive.size == Size::Z)
                v = va_arg(args, size_t);
            else
                v = va_arg(args, unsigned);
            Directive unsignedDirective = directive;
            // '+' and space belong to signed conversions only, so they stay out of the C format.
            unsignedDirective.plus = unsignedDirective.space = false;
            putNumber(sink, cFormat(unsignedDirective, "ll", v), directive, directive.precision < 0);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            const double v = va_arg(args, double);
            // Infinity and NaN are padded with spaces even under the zero flag; zeros in front of
            // them would make no number.
            putNumber(sink, cFormat(directive, "", v), directive, std::isfinite(v));
            break;
        }
        case 'p': {
            const auto v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
            // One directive fixes the digits, 16 of them for 8-byte pointers, while `layout` keeps
            // the caller's width and alignment. The caller's precision and other flags have no
            // effect.
            Directive pointer;
            pointer.precision = static_cast<int>(2 * sizeof(void*));
            pointer.conv = 'X';
            Directive layout = directive;
            layout.zero = false;
            putNumber(sink, cFormat(pointer, "ll", static_cast<unsigned long long>(v)), layout,
                      false);
            break;
        }
        case 'c':
        case 'C': {
            // Characters of both widths arrive as int; the casts below keep the low 16 or 8 bits.
            const int v = va_arg(args, int);
            putChar(sink, directive,
                    wideArgument(directive, wideFormat) ? static_cast<char16_t>(v)
                                                   : static_cast<unsigned char>(v));
            break;
        }
        case 's':
        case 'S':
            putText(sink, directive, va_arg(args, const void*), wideArgument(directive, wideFormat));
            break;
        case '%':
            // Flags and width before the second '%' are dropped: "%5%" prints a single '%'.
            sink.put(u'%');
            break;
        // Takes no argument of its own, though a '*' in the directive has already taken one.
        default:
            // Not a format we know: it stays as written.
            for (const F* q = start; q < p; ++q)
                sink.put(static_cast<std::make_unsigned_t<F>>(*q));
            break;
        }
    }
    return sink.finish();
}

} // namespace

// Reads from a copy, so the caller's args stays where it was and can serve a second call once
// `needed` is known.
formatResult vformatW(char16_t* out, size_t capacity, const char16_t* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const formatResult r = run(out, capacity, format, copy);
    va_end(copy);
    return r;
}

formatResult formatW(char16_t* out, size_t capacity, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const formatResult r = run(out, capacity, format, args);
    va_end(args);
    return r;
}

formatResult vformatA(char* out, size_t capacity, const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const formatResult r = run(out, capacity, format, copy);
    va_end(copy);
    return r;
}

formatResult formatA(char* out, size_t capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const formatResult r = run(out, capacity, format, args);
    va_end(args);
    return r;
}

} // namespace vcore
