#include "kelvo/app/uiScoreTextBox.h"

#include "kelvo/app/uiCmd.h"

namespace {

constexpr const char16_t* kHurry = u"HURRY UP!";
constexpr const char16_t* kAuthorized = u"Elements authorized";

} // namespace

uiScoreTextBox::uiScoreTextBox(uiObject* parent, const char16_t* attributes) : uiTextBox(parent, attributes)
{
}

uiScoreTextBox::~uiScoreTextBox() = default;

bool uiScoreTextBox::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"uiScoreTextBox") == 0 || uiObject::isA(name);
}

bool uiScoreTextBox::command(uiCmd* cmd)
{
    if (!cmd)
        return false;
    if (handedOff(cmd))
        return true;
    if (cmd->is(u"zav_message")) {
        // The message codes are compared exactly.
        if (cmd->arg(0).compare(u"YH") == 0)
            addText(kHurry);
        else if (cmd->arg(0).compare(u"YM") == 0)
            addText(cmd->arg(1).getWCStr());
    } else if (cmd->is(u"info")) {
        const vcore::str& what = cmd->arg(0);
        if (what.compareI(u"zav_expert_authorize") == 0) {
            if (cmd->argInt(1) != 0)
                addText(kAuthorized);
            else
                removeText(kAuthorized);
        } else if (what.compareI(u"zav_send_marks") == 0) {
            if (cmd->argInt(1) != 0)
                removeText(kHurry);
            else
                addText(kHurry);
        } else if (what.compareI(u"zav_participant") == 0) {
            clearTexts();
        }
    }
    return uiTextBox::command(cmd);
}

const char16_t* const* uiScoreTextBox::commandsTaken() const
{
    static constexpr const char16_t* names[] = {u"zav_message", u"info", u"activate", u"deactivate", nullptr};
    return ownNames<uiScoreTextBox>(names);
}
