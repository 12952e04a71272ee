/*
 * Turns station commands into lines of the text box: a match adds, removes or clears messages
 * through the base class, which redraws the box when they change. Each command not handed off then
 * goes on to uiTextBox::command(), so showing and hiding with the panel keeps working.
 */
#include "kelvo/app/uiScoreTextBox.h"

#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"

namespace {

// One constant serves both addText() and removeText(), because a message is found again only by
// its text.
constexpr const char16_t* kHurry = u"HURRY UP!";
constexpr const char16_t* kAuthorized = u"Elements authorized";

} // namespace

uiScoreTextBox::uiScoreTextBox(uiObject* parent, const char16_t* attributes) : uiTextBox(parent, attributes)
{
}

uiScoreTextBox::~uiScoreTextBox() = default;

bool uiScoreTextBox::isA(const char16_t* name) const
{
    // The base call goes to uiObject and bypasses uiTextBox::isA(), which would answer to
    // "uiTextBox".
    return vcore::str::compareI(name ? name : u"", u"uiScoreTextBox") == 0 || uiObject::isA(name);
}

bool uiScoreTextBox::command(uiCmd* cmd)
{
    if (!cmd)
        return false;
    if (handedOff(cmd))
        return true;
    if (cmd->is(uiCmds::zav_message)) {
        // The message codes are compared exactly.
        if (cmd->arg(0).compare(u"YH") == 0)
            addText(kHurry);
        else if (cmd->arg(0).compare(u"YM") == 0)
            addText(cmd->arg(1).getWCStr());
    } else if (cmd->is(uiCmds::info)) {
        const vcore::str& what = cmd->arg(0);
        if (what.compareI(u"zav_expert_authorize") == 0) {
            if (cmd->argInt(1) != 0)
                addText(kAuthorized);
            else
                removeText(kAuthorized);
        } else if (what.compareI(u"zav_send_marks") == 0) {
            // The flag works the other way round from the authorisation above: 0 adds the line,
            // and a repeated 0 does not stack a second one.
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

const uiCmdList* uiScoreTextBox::commandsTaken() const
{
    // Mirrors the branches of command(); keep the two in step.
    static const uiCmdList taken{{&uiTextBox::boxCommands()},
                                 {{uiCmds::zav_message, u"YH"},
                                  {uiCmds::zav_message, u"YM"},
                                  {uiCmds::info, u"zav_expert_authorize"},
                                  {uiCmds::info, u"zav_send_marks"},
                                  {uiCmds::info, u"zav_participant"}}};
    return ownNames<uiScoreTextBox>(taken);
}
