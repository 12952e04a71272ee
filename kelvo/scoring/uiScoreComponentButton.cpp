/*
 * Draws a push button in two prepared faces and writes the current mark over whichever one is
 * showing. Commands change the mark or the visibility and ask for a repaint; a new size only drops
 * the faces, which face() renders again at the next paint. The mark is not part of a face, so a
 * new one needs no new drawing of them. A press followed by a release sends the "cmd" text to the
 * root without touching the mark, which changes only through command().
 */
#include "kelvo/scoring/uiScoreComponentButton.h"

#include "framework/win/vPainter.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiFonts.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/scoring/internal/widgets.h"
#include "platform/gdi/text.h"

using kelvo::internal::attrStr;
using kelvo::internal::sameText;
using vcore::str;

namespace {

constexpr uint32_t kFaceColor = 0x181820;
// Black and white frames only.
constexpr int kFaceFlags = 0x30;

} // namespace

uiScoreComponentButton::uiScoreComponentButton(uiObject* parent, const char16_t* attributes)
    : uiObject(parent, attributes)
{
}

uiScoreComponentButton::~uiScoreComponentButton() = default;

bool uiScoreComponentButton::isA(const char16_t* name) const
{
    return sameText(name, className()) || uiObject::isA(name);
}

bool uiScoreComponentButton::command(uiCmd* cmd)
{
    if (handedOff(cmd))
        return true;
    if (!cmd)
        return uiObject::command(cmd);
    if (cmd->is(uiCmds::zav_message)) {
        if (cmd->arg(0) == u"M" && cmd->argInt(1) == attrInt(u"mark")) {
            // A mark of 0 means none was given.
            str value(cmd->arg(2));
            // Blanks around the mark go first: " 7.25 " is kept as "7.25", while "0.00" counts as
            // 0 and leaves the box empty.
            value.trimStr(u" ");
            setValue(value.toDouble() == 0 ? str() : value);
        }
    } else if (cmd->is(uiCmds::info)) {
        if (sameText(cmd->arg(0), u"zav_participant"))
            setValue(str());
        else if (sameText(cmd->arg(0), u"zav_segment"))
            filterSegment(cmd->arg(1));
    } else if (cmd->is(uiCmds::zav_mark_clear)) {
        setValue(str());
    }
    return uiObject::command(cmd);
}

const uiCmdList* uiScoreComponentButton::commandsTaken() const
{
    static const uiCmdList taken{{uiCmds::zav_message, u"M"},
                                 {uiCmds::info, u"zav_participant"},
                                 {uiCmds::info, u"zav_segment"},
                                 {uiCmds::zav_mark_clear}};
    return ownNames<uiScoreComponentButton>(taken);
}

void uiScoreComponentButton::setValue(const str& value)
{
    _value = value;
    invalidate();
}

void uiScoreComponentButton::filterSegment(const str& segmentName)
{
    // Without a filter, "show" stays as it is. A lone "!" leaves an empty filter that counts as
    // held by every name, so the button is hidden in all segments. With "!free", the segment "Free
    // Skating" makes both holds and negated true and "show" becomes "0"; "Short Program" makes
    // holds false and the button shows.
    str filter = attrStr(*this, u"type");
    if (!filter.len())
        return;
    const bool negated = filter[0] == u'!';
    if (negated)
        filter.remove(0, 1);
    filter.lower();
    str segment(segmentName);
    segment.lower();
    const bool holds = !filter.len() || segment.findStr(filter.getWCStr()) >= 0;
    setAttr(u"show", holds != negated ? u"1" : u"0");
    update(uiUpdate());
    invalidate();
}

void uiScoreComponentButton::resized(bool sizeChanged)
{
    uiObject::resized(sizeChanged);
    if (!sizeChanged)
        return;
    const int w = right - left;
    const int h = bottom - top;
    const int t = w / 5;
    const int p = h - (4 * h) / 10;
    _valueBox = RECT{left + t, top + p, left + w - t, top + h};
    _faces[0].done();
    _faces[1].done();
    _facesDrawn = false;
}

const vwin::vPixmap& uiScoreComponentButton::face(int i) const
{
    if (!_facesDrawn) {
        // Set before drawing, so a face whose create() fails is not tried again at each paint but
        // only after the next size change.
        _facesDrawn = true;
        drawFace(0, right - left, bottom - top);
        drawFace(1, right - left, bottom - top);
    }
    return _faces[i ? 1 : 0];
}

void uiScoreComponentButton::drawFace(int i, int w, int h) const
{
    vwin::vPixmap& face = _faces[i];
    if (!face.create(w, h, 32))
        return;
    // The same split as in resized(), which gives the box for the mark; change both together. A
    // face of 200 by 100 has t 40, o 40 and p 60: the name gets the rows above 60, the box the
    // columns 40 to 159 below them.
    const int t = w / 5;
    const int o = (4 * h) / 10;
    const int p = h - o;
    const uint32_t textColor = static_cast<uint32_t>(attrInt(u"textcolor"));
    face.drawGradient(0, 0, w, h, kFaceColor, i == 0 ? 120.0f : 80.0f, i == 0 ? 90.0f : 110.0f, kFaceFlags);
    face.setColor(textColor);
    const char16_t* label = attrText(u"text");
    const double fontsize = kelvo::internal::attrReal(*this, u"fontsize");
    uiDrawText(face, DT_CENTER | DT_VCENTER | DT_WORDBREAK, label ? label : u"",
               uiFontIndex(kelvo::internal::pixelAt(h, fontsize)), false, vwin::vRect(RECT{2, 2, w - 2, p - 2}));
    if (i == 0)
        face.drawGradient(t, p, w - 2 * t, o - 1, textColor, 150.0f, 200.0f, kFaceFlags);
    else
        face.drawGradient(t, p, w - 2 * t, o - 1, 0xF0F0F0, 90.0f, 110.0f, kFaceFlags);
}

int uiScoreComponentButton::paint(vwin::vPainter& painter)
{
    const vwin::vPixmap& face = this->face(active ? 1 : 0);
    if (face.pixels()) {
        const BITMAPINFOHEADER& size = face.bitmapInfo().bmiHeader;
        painter.blit(left, top, size.biWidth, size.biHeight, face, 0, 0);
        painter.setColor(0x000000);
        uiDrawText(painter, DT_CENTER | DT_VCENTER, _value.getWCStr(), -1, false, vwin::vRect(_valueBox));
    }
    return uiObject::paint(painter);
}

bool uiScoreComponentButton::onMouse(float, float, int type, int)
{
    if (type == 2) {
        pressed = true;
    } else if (type == 3) {
        // Cleared before the command goes out, so whatever that sets off finds the button
        // released. A release without an earlier press sends nothing, and the pointer's position
        // plays no part.
        const bool wasPressed = pressed;
        pressed = false;
        const str text = attrStr(*this, u"cmd");
        if (wasPressed && text.len())
            kelvo::internal::sendTextToRoot(*this, text);
    }
    return true;
}
