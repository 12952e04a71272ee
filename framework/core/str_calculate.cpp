#include "framework/core/str.h"

#include "framework/core/internal/numberText.h"
#include "framework/core/wtext.h"

#include <string>

namespace vcore {

namespace {

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Where an operand may start: a digit, a hexadecimal letter, the x of "0x" or a point. A minus
// sign is not among them, so an operand is never negative.
bool startsOperand(char16_t c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u'x' ||
           c == u'.';
}

double apply(const char16_t* op, double a, double b)
{
    switch (op[0]) {
    case u'+':
        return a + b;
    case u'-':
        return a - b;
    case u'*':
        return a * b;
    case u'/':
        return b == 0.0 ? a : a / b;
    case u'=':
        if (op[1] == u'=')
            return a == b ? 1.0 : 0.0;
        return b;
    case u'!':
        if (op[1] == u'=')
            return a != b ? 1.0 : 0.0;
        return b;
    case u'<':
        if (op[1] == u'=')
            return a <= b ? 1.0 : 0.0;
        return a < b ? 1.0 : 0.0;
    case u'>':
        if (op[1] == u'=')
            return a >= b ? 1.0 : 0.0;
        return a > b ? 1.0 : 0.0;
    default:
        return a;
    }
}

} // namespace

// Settings and layout attributes are written by hand: "1,5", "(2)", "0x1F", "3*4". Operators
// apply strictly from left to right, without precedence or grouping, as the stored files expect.
double str::calculate() const
{
    std::u16string work(_wbuf, _length);
    for (char16_t& c : work)
        c = c == u',' ? u'.' : wtext::toLower(c);
    static const char16_t trimmed[] = u" \t\r\n()[]{}";
    const size_t first = work.find_first_not_of(trimmed);
    if (first == std::u16string::npos)
        return 0.0;
    work = work.substr(first, work.find_last_not_of(trimmed) - first + 1);

    const char16_t* p = work.c_str();
    const char16_t* end = p;
    double acc = internal::readReal(p, &end);
    if (end == p)
        return acc;
    while (*end) {
        const char16_t* op = end;
        const char16_t* digit = op + 1;
        while (*digit && !isDigit(*digit))
            ++digit;
        if (!*digit)
            return acc;
        const char16_t* operand = op + 1;
        while (*operand && !startsOperand(*operand))
            ++operand;
        const char16_t* next = operand;
        const double b = internal::readReal(operand, &next);
        if (next == operand)
            return acc;
        acc = apply(op, acc, b);
        end = next;
    }
    return acc;
}

} // namespace vcore
