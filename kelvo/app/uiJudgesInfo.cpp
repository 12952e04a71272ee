#include "kelvo/app/uiJudgesInfo.h"

#include "framework/win/vPainter.h"
#include "kelvo/app/internal/numbers.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiFonts.h"

namespace {

constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kYellow = 0xFFFFFF00;
constexpr uint32_t kFrame = 0x808080;
// Centred both ways on one line.
constexpr uint32_t kCentred = 5;

} // namespace

uiJudgesInfo::uiJudgesInfo(uiObject* parent, const char16_t* attributes) : uiObject(parent, attributes) {}

uiJudgesInfo::~uiJudgesInfo() = default;

bool uiJudgesInfo::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"uiJudgesInfo") == 0 || uiObject::isA(name);
}

int uiJudgesInfo::state(int number) const
{
    return number >= 1 && number <= judges ? _states[number - 1] : 0;
}

void uiJudgesInfo::clearStates()
{
    for (int& s : _states)
        s = 0;
    invalidate();
}

bool uiJudgesInfo::command(uiCmd* cmd)
{
    if (!cmd)
        return false;
    if (handedOff(cmd))
        return true;
    if (cmd->is(uiCmds::info)) {
        if (cmd->arg(0).compareI(u"zav_participant") == 0)
            clearStates();
    } else if (cmd->is(uiCmds::zav_message)) {
        // Message codes are compared exactly.
        const vcore::str& code = cmd->arg(0);
        if (code.compare(u"PC") == 0) {
            clearStates();
        } else if (code.compare(u"F") == 0) {
            // The judge's number comes from the message: only the panel's judges have a cell.
            const int number = cmd->argInt(1);
            if (number >= 1 && number <= judges) {
                _states[number - 1] = cmd->argInt(2);
                invalidate();
            }
        }
    }
    return uiObject::command(cmd);
}

const uiCmdList* uiJudgesInfo::commandsTaken() const
{
    static const uiCmdList taken{
        {uiCmds::info, u"zav_participant"}, {uiCmds::zav_message, u"PC"}, {uiCmds::zav_message, u"F"}};
    return ownNames<uiJudgesInfo>(taken);
}

int uiJudgesInfo::paint(vwin::vPainter& painter)
{
    const int column = (right - left) / judges;
    const int high = bottom - top;
    const int font = uiFontIndex(kelvo::app::toInt32(0.95 * height));
    for (int i = 1; i <= judges; ++i) {
        const int s = _states[i - 1];
        const uint32_t fill = s == 1 ? kGreen : s == 0 ? kBlack : kYellow;
        const vwin::vRect cell(left + (i - 1) * column, top, column, high);
        painter.fillRect(cell, fill);
        painter.drawRect(cell, kFrame);
        painter.setColor(fill == kBlack ? 0xFFFF00 : 0x000000);
        vcore::str number;
        number.sprintf(u"%d", i);
        uiDrawText(painter, kCentred, number.getWCStr(), font, false, cell);
    }
    return uiObject::paint(painter);
}

bool uiJudgesInfo::onMouse(float fx, float, int type, int)
{
    if (type == 2) {
        pressed = true;
        return false;
    }
    if (type != 3)
        return false;
    const bool wasPressed = pressed;
    pressed = false;
    if (!wasPressed)
        return true;
    // The very right edge gives judge 14, and a release beside the row a number below 1: neither
    // is a judge of the panel.
    const int number = kelvo::app::toInt32(static_cast<double>(fx) * judges + 1);
    if (number < 1 || number > judges)
        return true;
    vcore::str code;
    code.sprintf(u"YH%0d", number);
    uiCmd hurry(u"zav_message_send", u"expert", u"0", code.getWCStr());
    if (uiObject* root = rootObject())
        root->command(&hurry);
    return true;
}
