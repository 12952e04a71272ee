/*
 * Lets a judge enter one component mark on a drawn keypad. layout() places the keys, backBuffer()
 * draws everything that stays the same into one picture, and paint() copies it and writes the
 * current value on top. A release over an area edits the value through applyArea() and reports it
 * to the root. Values from the expert station and clearing commands go through setValue() instead
 * and are not reported back. Drawing and hit testing share the same areas, so both depend on
 * layout() having run for the current size.
 */
#include "kelvo/scoring/uiScoreComponent.h"

#include "framework/core/strtokens.h"
#include "framework/win/vPainter.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiFonts.h"
#include "kelvo/scoring/internal/widgets.h"
#include "platform/gdi/text.h"

using kelvo::internal::pixelAt;
using kelvo::internal::sameText;
using vcore::str;

namespace {

// Fills the number and quarter keys and is also the text colour of the dark value field.
constexpr uint32_t kKeyFill = 0xD0D090;
constexpr double kKeyTextFactor = 0.55;

} // namespace

uiScoreComponent::uiScoreComponent(uiObject* parent, const char16_t* attributes)
    : uiObject(parent, attributes)
{
}

uiScoreComponent::~uiScoreComponent() = default;

bool uiScoreComponent::isA(const char16_t* name) const
{
    return sameText(name, className()) || uiObject::isA(name);
}

bool uiScoreComponent::command(uiCmd* cmd)
{
    if (handedOff(cmd))
        return true;
    if (!cmd)
        return uiObject::command(cmd);
    if (cmd->is(uiCmds::zav_message)) {
        // The mark the expert station holds wins, also over a value being entered.
        if (cmd->arg(0) == u"M" && cmd->argInt(1) == attrInt(u"mark")) {
            str value(cmd->arg(2));
            value.trimStr(u" ");
            setValue(value);
        }
    } else if (cmd->is(uiCmds::info)) {
        if (sameText(cmd->arg(0), u"zav_participant"))
            setValue(str());
    } else if (cmd->is(uiCmds::zav_mark_clear)) {
        setValue(str());
    }
    return uiObject::command(cmd);
}

const uiCmdList* uiScoreComponent::commandsTaken() const
{
    // These entries mirror the branches of command(): M messages, the participant info and the
    // clearing command.
    static const uiCmdList taken{{uiCmds::zav_message, u"M"},
                                 {uiCmds::info, u"zav_participant"},
                                 {uiCmds::zav_mark_clear}};
    return ownNames<uiScoreComponent>(taken);
}

void uiScoreComponent::setValue(const str& value)
{
    // The value is not part of the back buffer, so a repaint is enough and the picture stays
    // valid.
    _value = value;
    invalidate();
}

void uiScoreComponent::resized(bool sizeChanged)
{
    uiObject::resized(sizeChanged);
    if (sizeChanged)
        layout();
}

void uiScoreComponent::layout()
{
    const int w = right - left;
    const int h = bottom - top;
    // A box without pixels keeps the areas it had.
    if (w < 1 || h < 1) {
        _backBuffer.done();
        // Marked as drawn so that backBuffer() returns at once and does not try to create a
        // picture without area.
        _backBufferDrawn = true;
        return;
    }
    _backBufferDrawn = false;
    // The width is divided into 13 columns and key i starts at column i + 1. At 650 pixels a
    // column is 50 wide, key 10 starts at 550, and each number key is 43 wide, leaving 7 pixels
    // between neighbours.
    const int q = w / 13;
    const int r6 = h / 6;
    const int lower = h - r6;
    // The upper row sits half a row above the lower one. With a height of 300 a row is 50, the
    // lower row starts at 250 and the upper at 175, ending at 225.
    const int upper = h - 2 * r6 - r6 / 2;
    for (int i = 0; i <= 10; ++i) {
        Area& a = _areas[i];
        a = Area{(i + 1) * q, lower, w / 15, r6, kKeyFill, 0x000000, str()};
        a.caption.sprintf(u"%d", i);
    }
    _areas[kClear] = Area{2 * q, upper, w / 8, r6, 0xF02020, 0x000000, str(u" CLEAR ")};
    _areas[kValueField] = Area{4 * q + q / 2, upper, w / 8, r6, 0x303008, kKeyFill, str()};
    _areas[kQuarter] = Area{7 * q, upper, w / 12, r6, kKeyFill, 0x000000, str(u" 0.25 ")};
    _areas[kQuarter + 1] = Area{8 * q + q / 2, upper, w / 12, r6, kKeyFill, 0x000000, str(u"  0.5  ")};
    _areas[kQuarter + 2] = Area{10 * q, upper, w / 12, r6, kKeyFill, 0x000000, str(u" 0.75 ")};
}

const vwin::vPixmap& uiScoreComponent::backBuffer() const
{
    if (_backBufferDrawn)
        return _backBuffer;
    // Set before creating the picture, so a failure is not retried at every paint but only after
    // the next layout().
    _backBufferDrawn = true;
    const int w = right - left;
    const int h = bottom - top;
    if (!_backBuffer.create(w, h, 32))
        return _backBuffer;
    _backBuffer.fill(static_cast<uint32_t>(attrInt(u"color")));

    // About 95 percent of the width is used and the rest is split between both sides: at 600
    // pixels, some 570 with a margin of 15. Vertically the title takes 5 to 11 percent of the
    // height, the "Criteria:" line ends at 16, and the boxes start at 17.
    const int usable = pixelAt(w, 0.95);
    const int gap = (w - usable) / 2;
    const int l5 = pixelAt(h, 0.05);
    const int l6 = pixelAt(h, 0.06);
    const uint32_t textColor = static_cast<uint32_t>(attrInt(u"textcolor"));
    _backBuffer.setColor(textColor);
    const char16_t* title = attrText(u"text");
    uiDrawText(_backBuffer, DT_CENTER | DT_BOTTOM, title ? title : u"", -1, false,
               vwin::vRect(RECT{gap, l5, gap + usable, l5 + l6}));
    uiDrawText(_backBuffer, DT_BOTTOM, u"Criteria:", -1, false,
               vwin::vRect(RECT{gap, l5 + l6, gap + usable, 2 * l5 + l6}));
    drawCriteria(gap, usable, l5 + 2 * l6, l6);

    // The value field is drawn here as an empty box; paint() fills in its text.
    for (const Area& a : _areas) {
        _backBuffer.drawGradient(a.x, a.y, a.width, a.height, a.fill, 120.0f, 100.0f, 3);
        _backBuffer.setColor(a.textColor);
        uiDrawTextScaled(_backBuffer, vwin::vRect(a.x, a.y, a.width, a.height), DT_CENTER | DT_VCENTER,
                         a.caption.getWCStr(), kKeyTextFactor);
    }
    return _backBuffer;
}

// One shaded box per criterion, in the title's colour, with the text in black or white,
// whichever reads better on it.
void uiScoreComponent::drawCriteria(int gap, int usable, int top, int rowHeight) const
{
    const char16_t* content = attrText(nullptr);
    if (!content || !*content)
        return;
    const uint32_t boxColor = static_cast<uint32_t>(attrInt(u"textcolor"));
    // Weighs green three times and blue twice as much as red, for a maximum of 1530. A box of
    // 0xF0F0F0 weighs 1440 and gets black text, one of 0x303030 weighs 288 and gets white.
    const uint32_t weight = ((boxColor >> 16) & 0xFF) + 3 * ((boxColor >> 8) & 0xFF) + 2 * (boxColor & 0xFF);
    const uint32_t textColor = weight < 726 ? 0xFFFFFF : 0x000000;
    const str text(content);
    vcore::strtokens_var lines(u"\n");
    lines.splitStr(text);
    const int h = bottom - top;
    int y = top;
    for (uint32_t i = 0; i < lines.count(); ++i) {
        str line(lines[static_cast<int>(i)]);
        line.trimStr(u" \t\r\n");
        // An empty line takes up no row, so the following criterion moves up.
        if (!line.len())
            continue;
        // The rest would lie wholly below the row.
        if (y >= h)
            break;
        // The box is 4 pixels lower than its row, which leaves a gap before the next one.
        _backBuffer.drawGradient(gap + 2, y, usable - 6, rowHeight - 4, boxColor, 110.0f, 95.0f, 1);
        _backBuffer.setColor(textColor);
        uiDrawText(_backBuffer, DT_VCENTER, line.getWCStr(), -1, false,
                   vwin::vRect(RECT{gap + 5, y, gap + usable - 5, y + rowHeight - 4}));
        y += rowHeight;
    }
}

int uiScoreComponent::paint(vwin::vPainter& painter)
{
    const vwin::vPixmap& picture = backBuffer();
    if (picture.pixels()) {
        const BITMAPINFOHEADER& size = picture.bitmapInfo().bmiHeader;
        painter.blit(left, top, size.biWidth, size.biHeight, picture, 0, 0);
        const Area& field = _areas[kValueField];
        painter.setColor(field.textColor);
        // Areas are measured from the component's own corner, so its position has to be added when
        // drawing straight to the painter.
        uiDrawTextScaled(painter, vwin::vRect(left + field.x, top + field.y, field.width, field.height),
                         DT_CENTER | DT_VCENTER, _value.getWCStr(), kKeyTextFactor);
    }
    return uiObject::paint(painter);
}

bool uiScoreComponent::onMouse(float fx, float fy, int type, int)
{
    if (type == 2) {
        pressed = true;
        return true;
    }
    if (type != 3)
        return true;
    const bool wasPressed = pressed;
    pressed = false;
    // A release without a press here does nothing. After a press, the place of the release decides
    // which key counts, so sliding to another key chooses that one.
    if (!wasPressed)
        return true;
    // The position arrives as a fraction of the component's size and becomes pixels from its
    // corner, the same measure the areas use.
    const int px = pixelAt(right - left, fx);
    const int py = pixelAt(bottom - top, fy);
    bool hit = false;
    for (int i = 0; i < kAreaCount; ++i) {
        const Area& a = _areas[i];
        if (px >= a.x && px < a.x + a.width && py >= a.y && py < a.y + a.height) {
            applyArea(i);
            hit = true;
        }
    }
    if (!hit)
        return true;
    uiCmd changed(str(u"zav_component_changed"));
    // The same mark number that command() compares identifies this component to the receiver,
    // followed by the value after the edit.
    changed.addArg(attrInt(u"mark"));
    changed.addArg(_value.getWCStr());
    kelvo::internal::sendToRoot(*this, changed);
    invalidate();
    return true;
}

void uiScoreComponent::applyArea(int i)
{
    if (i <= 10) {
        // A whole number replaces the entire value, quarter included: 8 pressed on 7.50 gives
        // 8.00.
        _value.sprintf(u"%d.00", i);
    } else if (i == kClear) {
        _value.clear();
    } else if (i >= kQuarter) {
        // The whole part stays; the quarter is replaced.
        const int point = _value.findChar(u'.', 1);
        // For 7.00 the point is at 1, so ".00" is cut and the key for 0.25 gives 7.25; pressing
        // 0.5 next gives 7.50. An empty value starts from 0 and becomes 0.25.
        if (point > 0)
            _value.remove(point, static_cast<int>(_value.len()) - point);
        else
            _value = u"0";
        static const char16_t* const quarters[] = {u".25", u".50", u".75"};
        _value += quarters[i - kQuarter];
    }
}
