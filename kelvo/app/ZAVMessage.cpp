/*
 * Cuts protocol lines into fields and joins fields into lines again. parse() splits a text by
 * position into code, sub-code and arguments; readdress() copies those parts from another message,
 * or works on its own, alters them for the new target and has the text rebuilt from them without
 * framing. Framing is a separate path for outgoing text. Field texts move between the argument
 * list and the spare list, and both lists own what they hold, so a text may be in only one of them
 * at a time.
 */
#include "kelvo/app/ZAVMessage.h"

#include "framework/core/strtokens.h"
#include "framework/core/wformat.h"
#include "kelvo/app/internal/numbers.h"
#include "kelvo/app/lineWriter.h"
#include "platform/sys/kernel.h"

#include <cstdarg>
#include <string>

namespace {

bool sameText(const vcore::str& a, const char16_t* b)
{
    return a.compareI(b) == 0;
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Cuts the fields of one line out of its field area, by position only.
class FieldCutter {
public:
    // Fields go to `out`, in texts taken from `spare` while it has any.
    FieldCutter(const char16_t* area, uint32_t length, vcore::alist<vcore::str>& out, vcore::alist<vcore::str>& spare)
        : _area(area), _length(length), _out(out), _spare(spare)
    {
    }

    // Up to n characters from the current position; empty once the area has ended.
    void field(uint32_t n)
    {
        // A position past the end is pulled back to it, so a short line gives short or empty
        // fields, not fewer of them. In an area of 3 characters, field(2), field(2) and rest()
        // give 2, 1 and 0 characters.
        const uint32_t from = _at < _length ? _at : _length;
        const uint32_t take = _length - from < n ? _length - from : n;
        add(from, take);
        _at += n;
    }
    // Everything from the current position to the end of the area.
    void rest()
    {
        const uint32_t from = _at < _length ? _at : _length;
        add(from, _length - from);
        _at = _length;
    }
    uint32_t length() const { return _length; }

private:
    void add(uint32_t from, uint32_t n)
    {
        // A spare text is used again before a new one is made. If the list does not take it, it is
        // deleted, as nothing else would own it.
        vcore::str* s = _spare.pop();
        if (!s)
            s = new vcore::str(static_cast<const char16_t*>(nullptr), n + 1);
        s->setWStr(_area + from, n);
        if (!_out.add(s))
            delete s;
    }

    const char16_t* _area;
    uint32_t _length;
    uint32_t _at = 0;
    vcore::alist<vcore::str>& _out;
    vcore::alist<vcore::str>& _spare;
};

} // namespace

ZAVMessage::ZAVMessage() : arguments(16, true), _spare(16, true)
{
    tick = GetTickCount();
}

ZAVMessage::ZAVMessage(int framing, const char16_t* format, ...) : arguments(16, true), _spare(16, true)
{
    tick = GetTickCount();
    // This must come before the call of frame(), which reads the mode to choose the framing.
    mode = framing;
    char16_t text[maxText + 1];
    va_list args;
    va_start(args, format);
    // The formatter never writes past its room and always terminates: a longer line is cut.
    vcore::vformatW(text, sizeof text / sizeof text[0], format ? format : u"", args);
    va_end(args);
    frame(text);
}

ZAVMessage::~ZAVMessage() = default;

void ZAVMessage::framedBytes(int mode, const vcore::str& text, std::string& out)
{
    const char16_t* t = text.getWCStr();
    uint32_t n = 0;
    // The limit is tested before the character is read, so no more than maxText characters are
    // looked at.
    while (n < maxText && t[n])
        ++n;
    out.clear();
    kelvo::app::lineWriter framed(out);
    // These conditions must stay the same as those in frame(), or the bytes on the wire would
    // differ from a message's text. In mode 0 "GO" becomes six bytes: STX, G, O, ETX, CR, LF.
    if (mode == 0 || mode == 1)
        framed.ascii("\x02");
    framed.text(t, n);
    if (mode == 0 || mode == 1)
        framed.ascii("\x03");
    if (mode != 1)
        framed.ascii("\r\n");
}

bool ZAVMessage::frame(const char16_t* text)
{
    if (mode == 0 || mode == 1)
        setWStr(&STX, 1);
    *this += text ? text : u"";
    if (mode == 0 || mode == 1)
        appendChar(ETX);
    if (mode != 1)
        *this += u"\r\n";
    return true;
}

bool ZAVMessage::parse(const char16_t* text, const char16_t* sender, int32_t senderIndex)
{
    if (text)
        vcore::str::operator=(text);
    tick = GetTickCount();
    senderType = sender ? sender : u"";
    index = senderIndex;
    // Old fields are retired before the first return, so a failed parse leaves none from an
    // earlier line.
    retireArguments();
    code = subCode = 0;
    const uint32_t n = len();
    if (!n)
        return false;
    const char16_t* t = getWCStr();
    code = static_cast<char>(t[0] & 0xFF);
    // A digit sorts below "A" and so belongs to the fields: "G05" has no sub-code, while "KJ05"
    // has J.
    if (n >= 2 && t[1] >= u'A')
        subCode = static_cast<char>(t[1] & 0xFF);
    const unsigned char c = static_cast<unsigned char>(code);
    if (c <= 0x20 || c > 0x7F)
        return false;

    // A sub-code is set only when there are two characters, so the subtraction below cannot wrap.
    const uint32_t skip = subCode ? 2 : 1;
    const uint32_t areaLength = n - skip < maxFields ? n - skip : maxFields;
    FieldCutter f(t + skip, areaLength, arguments, _spare);
    const bool fromExpert = sameText(senderType, u"expert");
    switch (code) {
    case '*':
    case 'G':
    case 'M':
    case 'R':
        f.field(2);
        // "G0512abc" gives "05", "12" and "abc", but from the expert "05" and "12abc": its lines
        // lack the second number field.
        if (!fromExpert)
            f.field(2);
        f.rest();
        break;
    case 'B':
    case 'D':
    case 'E':
    case 'F':
    case 'I':
    case 'J':
    case 'L':
    case 'X':
    case 'e':
        f.field(2);
        f.rest();
        break;
    case 'C':
        f.field(1);
        f.field(1);
        f.rest();
        break;
    case 'H':
    case 'V':
    case 'Z':
    case 's':
        // These codes take their second character as sub-code, a digit included.
        subCode = n >= 2 ? static_cast<char>(t[1] & 0xFF) : 0;
        f.rest();
        break;
    case 'K':
        f.field(2);
        // "KJ0512x" is cut into "05", "12" and "x"; with another sub-code, or none, the last field
        // would be "12x".
        if (subCode == 'J' || subCode == 'M')
            f.field(2);
        f.rest();
        break;
    case 'N':
    case 'T':
        f.field(40);
        // The single character becomes an argument only when the line has it, so these codes give
        // one argument or two. Anything after it is left out.
        if (f.length() > 40)
            f.field(1);
        break;
    case 'O':
        f.field(2);
        if (subCode == 'C') {
            f.field(3);
        } else if (subCode == 'D') {
            f.field(1);
            f.field(1);
        }
        f.rest();
        break;
    case 'P':
        f.field(2);
        f.field(30);
        f.rest();
        break;
    case 'Q':
        f.rest();
        break;
    case 'U':
        // Eight pairs take 16 characters. With the rest there are nine arguments, however short
        // the line is.
        for (int i = 0; i < 8; ++i)
            f.field(2);
        f.rest();
        break;
    case 'Y':
        if (!fromExpert)
            f.field(2);
        f.rest();
        break;
    default:
        retireArguments();
        return false;
    }
    return true;
}

void ZAVMessage::retireArguments()
{
    while (vcore::str* a = arguments.pop())
        if (!_spare.add(a))
            delete a;
}

void ZAVMessage::dropFirstArgument()
{
    vcore::str* first = arguments[0u];
    if (!first)
        return;
    arguments.remove(0u);
    if (!_spare.add(first))
        delete first;
}

bool ZAVMessage::readdress(const ZAVMessage& source, const char16_t* target)
{
    // Read before senderType is overwritten below, since the source may be this very message.
    const bool sourceFromJudge = sameText(source.senderType, u"judge");
    // A message readdressed in place keeps its own arguments.
    if (&source != this) {
        retireArguments();
        for (uint32_t i = 0; i < source.arguments.count(); ++i) {
            vcore::str* a = _spare.pop();
            if (a)
                *a = *source.arguments[i];
            else
                a = new vcore::str(*source.arguments[i]);
            if (!arguments.add(a))
                delete a;
        }
    }
    tick = source.tick;
    mode = source.mode;
    code = source.code;
    subCode = source.subCode;
    senderType = target ? target : u"";
    index = 0;

    const bool forJudges = sameText(senderType, u"judge") || sameText(senderType, u"!calc") ||
                           sameText(senderType, u"judges");
    // Only lines that do not come from a judge are adapted; a judge's line goes on with its fields
    // as they are.
    if (forJudges && !sourceFromJudge) {
        // A missing first field counts as 0, which names no single judge; 1 to 19 do.
        const int32_t first = arguments.count() ? kelvo::app::readInt(arguments[0u]->getWCStr()) : 0;
        const bool oneJudge = first >= 1 && first <= 19;
        switch (code) {
        case 'G':
        case 'M':
        case 'Y':
            senderType = u"judge";
            index = first;
            // The judge's number moves from the text to the index: "G" with "05", "12" and "abc"
            // becomes "G12abc" for judge 5. A number outside the range stays in the text.
            if (oneJudge)
                dropFirstArgument();
            break;
        case 'F':
        case 'L':
            // Here the number sets the index and also stays in the text.
            senderType = u"judge";
            index = first;
            break;
        case 'K':
            if (source.subCode != 'J')
                break;
            senderType = u"judge";
            index = first;
            // For one judge the sub-code goes along with the number, so "KJ0512x" is sent as
            // "K12x" with index 5.
            if (oneJudge) {
                dropFirstArgument();
                subCode = 0;
            }
            break;
        case '*':
            index = first;
            // The reverse of the cases above: for one judge the number stays in the text,
            // otherwise it is dropped and the target name is kept.
            if (oneJudge)
                senderType = u"judge";
            else
                dropFirstArgument();
            break;
        case 'E':
            // The element list is the second field. When readdressing in place, both arguments are
            // the same text, which the callee allows for.
            if (arguments.count() > 1 && source.arguments.count() > 1)
                judgeElementCodes(*source.arguments[1u], *arguments[1u]);
            break;
        default:
            break;
        }
    }
    rebuildText();
    return true;
}

void ZAVMessage::rebuildText()
{
    clear();
    // The cast keeps a byte above 0x7F from being sign-extended into a different character where
    // char is signed.
    if (code)
        appendChar(static_cast<unsigned char>(code));
    if (subCode)
        appendChar(static_cast<unsigned char>(subCode));
    for (uint32_t i = 0; i < arguments.count(); ++i)
        Append(*arguments[i]);
}

bool ZAVMessage::arg(uint32_t i, vcore::str& out) const
{
    vcore::str* a = arguments[i];
    if (!a)
        return false;
    out = *a;
    return true;
}

void ZAVMessage::judgeElementCodes(const vcore::str& list, vcore::str& out)
{
    // The list may be `out` itself.
    const vcore::str source(list);
    out.clear();
    vcore::strtokens_var parts(u"+");
    const int count = parts.splitStr(source);
    for (int k = 0; k < count; ++k) {
        std::u16string t(parts[k].getWCStr(), parts[k].len());
        // Calling back() on an empty string is undefined, so an empty part answers with a null
        // character.
        auto last = [&t] { return t.empty() ? u'\0' : t.back(); };
        // Trailing "V" and "V" with a digit: the downgrade marks.
        if (t.size() >= 4 && t[t.size() - 2] == u'V' && isDigit(t.back()))
            t.resize(t.size() - 2);
        if (t.size() > 2 && last() == u'V')
            t.pop_back();
        // A part starting with one of these letters is dropped whole. Otherwise a final digit or
        // "B" after a letter goes, also when a "*" follows: "3Lz4V1" becomes "3Lz" and "StSq2*"
        // becomes "StSq*".
        if (!t.empty() && (t[0] == u'd' || t[0] == u'f' || t[0] == u'k' || t[0] == u'p')) {
            t.clear();
        } else if (t.size() > 1 && isLetter(t[t.size() - 2]) && (isDigit(last()) || last() == u'B')) {
            t.pop_back();
        } else if (t.size() > 2 && last() == u'*' && isLetter(t[t.size() - 3]) &&
                   (isDigit(t[t.size() - 2]) || t[t.size() - 2] == u'B')) {
            t.erase(t.size() - 2, 1);
        }
        if (t.empty())
            continue;
        // The separator is written only between parts that were kept, so "3Lz4+d1+CCoSp3" becomes
        // "3Lz+CCoSp" without a doubled plus.
        if (out.len())
            out.appendChar(u'+');
        out.append(t.data(), static_cast<uint32_t>(t.size()));
    }
}
