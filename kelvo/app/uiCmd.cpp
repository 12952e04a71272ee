#include "kelvo/app/uiCmd.h"

#include "framework/core/strtokens.h"
#include "kelvo/app/ZAVMessage.h"
#include "kelvo/app/internal/numbers.h"

#include <initializer_list>
#include <mutex>
#include <vector>

namespace {

vcore::str& emptyText()
{
    thread_local vcore::str empty;
    empty.clear();
    return empty;
}

} // namespace

namespace {

// Commands in flight between a link's thread and the main thread come back here. More than this
// are freed: a burst leaves no lasting pile behind.
constexpr size_t kPoolSize = 64;

struct commandPool {
    commandPool() { free.reserve(kPoolSize); }
    std::mutex lock;
    std::vector<uiCmd*> free;
};

commandPool& pool()
{
    // Never destroyed: a thread may hand back a command while the process ends.
    static auto* p = new commandPool;
    return *p;
}

} // namespace

uiCmd::uiCmd() : args(16, true), _spare(16, true) {}

uiCmd::uiCmd(const vcore::str& text) : args(16, true), _spare(16, true)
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
    : vcore::str(name), args(16, true), _spare(16, true)
{
    for (const char16_t* a : {a1, a2, a3, a4})
        addArg(a);
}

uiCmd::uiCmd(const uiCmd& other)
    : vcore::str(other), args(other.args.count(), true), _nameId(other._nameId), _namesSeen(other._namesSeen),
      _message(other._message), _spare(16, true)
{
    for (uint32_t i = 0; i < other.args.count(); ++i)
        args.add(new vcore::str(*other.args[i]));
}

void uiCmd::reset(const char16_t* name)
{
    vcore::str::operator=(name ? name : u"");
    _nameId = 0;
    _namesSeen = kNotLookedUp;
    while (vcore::str* a = args.pop())
        if (!_spare.add(a))
            delete a;
    _message.reset();
}

void uiCmd::reset(const uiCmdName& name)
{
    reset(name.text());
    _nameId = name.id();
}

void uiCmd::addArg(const char16_t* text)
{
    vcore::str* a = _spare.pop();
    if (a)
        *a = text ? text : u"";
    else
        a = new vcore::str(text ? text : u"");
    if (!args.add(a))
        delete a;
}

uiCmd* uiCmd::take(const uiCmdName& name)
{
    uiCmd* cmd = take(name.text());
    cmd->_nameId = name.id();
    return cmd;
}

uiCmd* uiCmd::take(const char16_t* name)
{
    uiCmd* cmd = nullptr;
    {
        commandPool& p = pool();
        std::lock_guard<std::mutex> guard(p.lock);
        if (!p.free.empty()) {
            cmd = p.free.back();
            p.free.pop_back();
        }
    }
    if (!cmd) {
        cmd = new uiCmd();
        cmd->_pooled = true;
    }
    cmd->reset(name);
    return cmd;
}

void uiCmd::release(uiCmd* cmd)
{
    if (!cmd)
        return;
    if (cmd->_pooled) {
        cmd->_message.reset();
        commandPool& p = pool();
        std::lock_guard<std::mutex> guard(p.lock);
        if (p.free.size() < kPoolSize) {
            p.free.push_back(cmd);
            return;
        }
    }
    delete cmd;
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
    // Every handler asks each command a row of names, most of which differ within their first
    // few letters: the comparison runs here, without a call per name.
    const char16_t* own = getWCStr();
    const char16_t* wanted = name ? name : u"";
    for (;; ++own, ++wanted) {
        const char16_t a = uiCmdName::folded(*own);
        if (a != uiCmdName::folded(*wanted))
            return false;
        if (!a)
            return true;
    }
}

uint32_t uiCmd::lookUpName() const
{
    // A name once found keeps its number; only a name found by none may be made later.
    const uint32_t made = uiCmdName::made();
    if (_namesSeen != made) {
        _nameId = uiCmdName::find(getWCStr());
        _namesSeen = made;
    }
    return _nameId;
}
