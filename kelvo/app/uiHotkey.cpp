#include "kelvo/app/uiHotkey.h"

#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"

uiHotkey::uiHotkey(uiObject* parent, const char16_t* attributes) : uiObject(parent, attributes)
{
}

uiHotkey::~uiHotkey() = default;

bool uiHotkey::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"uiHotkey") == 0 || uiObject::isA(name);
}

bool uiHotkey::command(uiCmd* cmd)
{
    if (!cmd)
        return false;
    if (handedOff(cmd))
        return true;
    const char16_t* key = attrText(u"key");
    if (cmd->is(uiCmds::keydown) && key && cmd->arg(0).compareI(key) == 0) {
        const vcore::str text(attrText(u"cmd"));
        if (text.len()) {
            uiObject* root = rootObject();
            uiCmd bound(text);
            (root ? root : this)->command(&bound);
        }
    }
    return uiObject::command(cmd);
}

// The key it answers is its attribute: it hears every key.
const uiCmdList* uiHotkey::commandsTaken() const
{
    static const uiCmdList taken{{uiCmds::keydown}};
    return ownNames<uiHotkey>(taken);
}
