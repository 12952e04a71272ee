#include "kelvo/app/uiCmd.h"

#include "framework/core/strtokens.h"
#include "kelvo/app/ZAVMessage.h"
#include "kelvo/app/internal/numbers.h"

#include <initializer_list>

namespace {

char16_t foldedAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

vcore::str& emptyText()
{
    thread_local vcore::str empty;
    empty.clear();
    return empty;
}

} // namespace

uiCmd::uiCmd(const vcore::str& text) : args(16, true)
{
    // A name alone, as the code builds its commands, needs no tokenizer.
    if (text.findChar(u" ") < 0) {
        vcore::str::operator=(text);
        return;
    }
    vcore::strtokens_var words(u" ");
    const int n = words.splitStr(text);
    if (n > 0)
        *static_cast<vcore::str*>(this) = words[0];
    for (int i = 1; i < n; ++i)
        args.add(new vcore::str(words[i]));
}

uiCmd::uiCmd(const char16_t* name, const char16_t* a1, const char16_t* a2, const char16_t* a3,
             const char16_t* a4)
    : vcore::str(name), args(16, true)
{
    for (const char16_t* a : {a1, a2, a3, a4})
        addArg(a);
}

uiCmd::uiCmd(const uiCmd& other)
    : vcore::str(other), args(other.args.count(), true), _message(other._message)
{
    for (uint32_t i = 0; i < other.args.count(); ++i)
        args.add(new vcore::str(*other.args[i]));
}

void uiCmd::addArg(const char16_t* text)
{
    auto* a = new vcore::str(text ? text : u"");
    if (!args.add(a))
        delete a;
}

void uiCmd::addArg(int value)
{
    vcore::str text;
    text.sprintf(u"%d", value);
    addArg(text.getWCStr());
}

void uiCmd::addArg(double value)
{
    vcore::str text;
    text.sprintf(u"%.5f", value);
    addArg(text.getWCStr());
}

vcore::str& uiCmd::arg(uint32_t i)
{
    vcore::str* a = args[i];
    return a ? *a : emptyText();
}

const vcore::str& uiCmd::arg(uint32_t i) const
{
    vcore::str* a = args[i];
    return a ? *a : emptyText();
}

int uiCmd::argInt(uint32_t i) const
{
    vcore::str* a = args[i];
    return a ? kelvo::app::readInt(a->getWCStr()) : 0;
}

double uiCmd::argDouble(uint32_t i) const
{
    vcore::str* a = args[i];
    return a ? a->calculate() : 0.0;
}

bool uiCmd::is(const char16_t* name) const
{
    const char16_t* wanted = name ? name : u"";
    // Every object of the tree asks every command several names: most differ in their first
    // letter, which is settled here.
    const char16_t first = len() ? getWCStr()[0] : u'\0';
    if (foldedAscii(first) != foldedAscii(wanted[0]))
        return false;
    return compareI(wanted) == 0;
}
