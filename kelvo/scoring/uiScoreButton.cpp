/*
 * Shows one state as a caption on two prepared faces and sends a command when pressed and
 * released. An info reaches updateText() through command(), which sets caption, colours and flags
 * and marks the faces stale; they are drawn again only when paint() next asks for one. The first
 * resize feeds the layout's own subtype through the same path, so a button has a look before any
 * info arrives. Blinking swaps the faces on each "anim" tick. The connection flag decides whether
 * a release sends anything.
 */
#include "kelvo/scoring/uiScoreButton.h"

#include "framework/win/vPainter.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiFonts.h"
#include "kelvo/scoring/internal/widgets.h"
#include "platform/gdi/text.h"

#include <cmath>

using kelvo::internal::attrStr;
using kelvo::internal::sameText;
using vcore::str;

namespace {

// Lighter towards the top, framed light and dark; the held face runs the other way.
constexpr int kFaceFlags = 0x103;

} // namespace

uiScoreButton::uiScoreButton(uiObject* parent, const char16_t* attributes) : uiObject(parent, attributes)
{
}

uiScoreButton::~uiScoreButton() = default;

bool uiScoreButton::isA(const char16_t* name) const
{
    return sameText(name, className()) || uiObject::isA(name);
}

bool uiScoreButton::command(uiCmd* cmd)
{
    if (handedOff(cmd))
        return true;
    if (cmd && cmd->is(uiCmds::anim)) {
        // A steady button ignores the tick and so is not repainted by it; the phase alternates
        // between 0 and 1, the indices of the two faces.
        if (_blinking) {
            _blinkPhase ^= 1;
            invalidate();
        }
    } else if (cmd && cmd->is(uiCmds::info)) {
        if (sameText(cmd->arg(0), attrText(u"type")))
            updateText(*cmd);
        else if (_followsParticipant && sameText(cmd->arg(0), u"zav_participant"))
            initialState();
    }
    return uiObject::command(cmd);
}

// An "info" whose key is the button's type is its own, whatever the type: it hears every "info".
const uiCmdList* uiScoreButton::commandsTaken() const
{
    static const uiCmdList taken{{uiCmds::anim},
                                 {uiCmds::info}};
    return ownNames<uiScoreButton>(taken);
}

void uiScoreButton::initialState()
{
    const str type = attrStr(*this, u"type");
    const str subtype = attrStr(*this, u"subtype");
    // Built like an arriving info, with the type as argument 0 and the subtype as argument 1.
    // Subtype 1 of "zav_element_next" thus shows "1 NEXT 1", and a "zav_deduction" button passes
    // its own subtype check.
    uiCmd initial(u"info", type.getWCStr(), subtype.getWCStr());
    updateText(initial);
}

void uiScoreButton::updateText(const uiCmd& cmd)
{
    const str type = attrStr(*this, u"type");
    const int n = cmd.argInt(1);
    // Gives both faces the same colour, so that they differ only in their shading.
    auto both = [](uint32_t (&pair)[2], uint32_t color) { pair[0] = pair[1] = color; };

    if (type.compareI(u"zav_help") == 0) {
        _caption = u"Help";
        both(_faceColor, n > 0 ? 0xF00000 : 0xF0F000);
        both(_textColor, n > 0 ? 0xF0F000 : 0xF00000);
        _blinking = false;
        _followsParticipant = true;
    } else if (type.compareI(u"zav_send_marks") == 0) {
        _caption = n == 1 ? u"MARKS\nSENT" : u"SEND\nMARKS";
        if (n == 1) {
            both(_faceColor, 0x00F000);
            both(_textColor, 0x000000);
        } else if (n == 0) {
            both(_faceColor, 0x303030);
            both(_textColor, 0xF0F0F0);
        } else {
            // Marks waiting to be sent: the faces take turns on the blink tick.
            _faceColor[0] = 0xF0F0F0;
            _faceColor[1] = 0x303030;
            _textColor[0] = 0x303030;
            _textColor[1] = 0xF0F0F0;
        }
        // Any number but 0 and 1 blinks, including the -1 the controller sends for marks still
        // waiting.
        _blinking = n != 0 && n != 1;
        _followsParticipant = true;
    } else if (type.compareI(u"zav_element_next") == 0) {
        // Element numbers start at 1, so a lower number is shown as 1.
        const int shown = n < 1 ? 1 : n;
        _caption.sprintf(u"%d NEXT %d", shown, shown);
        both(_faceColor, 0x00F000);
        both(_textColor, 0x000000);
        _followsParticipant = true;
    } else if (type.compareI(u"zav_deduction") == 0) {
        // Set ahead of the check below, so even another deduction's info makes the button follow
        // participants. That early return leaves _initialised alone, and a first resize still
        // applies the initial state.
        _followsParticipant = true;
        if (!sameText(cmd.arg(1), attrText(u"subtype")))
            return; // another deduction's count
        // The count is kept negative; the button shows how many.
        const int count = kelvo::internal::toInt32(std::fabs(static_cast<double>(cmd.argInt(2))));
        const str& remark = cmd.arg(3);
        if (remark.len())
            _caption.sprintf(u" FALLS  %d(%s) ", count, remark.getWCStr());
        else
            _caption.sprintf(u" FALLS  %d ", count);
        both(_faceColor, static_cast<uint32_t>(attrInt(u"color")));
        both(_textColor, static_cast<uint32_t>(attrInt(u"textcolor")));
    } else if (type.compareI(u"zav_expert_authorize") == 0) {
        _caption = n == 1 ? u"ELEMENTS|AUTHORIZED" : u"PRESS ONCE|ELEMENTS ARE|AUTHORIZED";
        both(_faceColor, n == 1 ? 0x00F000 : 0x008000);
        both(_textColor, n == 1 ? 0x000000 : 0xF0F0F0);
        _blinking = false;
        _followsParticipant = true;
    } else if (type.compareI(u"zav_connection_calc") == 0) {
        _caption = attrStr(*this, u"text");
        both(_faceColor, n == 1 ? 0x808080 : 0xF00000);
        both(_textColor, n == 1 ? 0xE0E0E0 : 0xF0F0F0);
        // onMouse() reads this flag. As the button does not follow participants, a new one leaves
        // the connection shown as it is.
        _connected = n == 1;
        _followsParticipant = false;
    } else {
        // An unknown type changes nothing and leaves the button uninitialised, so each later
        // change of size tries again.
        return;
    }
    _initialised = true;
    _facesDrawn = false;
    invalidate();
}

void uiScoreButton::resized(bool sizeChanged)
{
    uiObject::resized(sizeChanged);
    if (!sizeChanged)
        return;
    if (!_initialised)
        initialState();
    // The faces are made in the button's size, so the old ones no longer fit.
    _facesDrawn = false;
}

const vwin::vPixmap& uiScoreButton::face(int i) const
{
    if (!_facesDrawn)
        drawFaces();
    return _faces[i ? 1 : 0];
}

void uiScoreButton::drawFaces() const
{
    // Set before the drawing, so a face that could not be created is not tried again at every
    // paint but only after the next change of size or state.
    _facesDrawn = true;
    const int w = right - left;
    const int h = bottom - top;
    const double fontsize = kelvo::internal::attrReal(*this, u"fontsize");
    // The fraction is of the button's height: 0.25 on a button 80 pixels high asks for a font of
    // about 20 pixels. Without a size, -1 is passed on.
    const int index = fontsize > 0 ? uiFontIndex(kelvo::internal::pixelAt(h, fontsize)) : -1;
    for (int i = 0; i < 2; ++i) {
        vwin::vPixmap& face = _faces[i];
        if (!face.create(w, h, 32))
            continue;
        face.drawGradient(0, 0, w, h, _faceColor[i], i == 0 ? 120.0f : 90.0f, i == 0 ? 90.0f : 120.0f,
                          kFaceFlags);
        face.setColor(_textColor[i]);
        uiDrawText(face, DT_CENTER | DT_VCENTER, _caption.getWCStr(), index, false, vwin::vRect(0, 0, w, h));
    }
}

int uiScoreButton::paint(vwin::vPainter& painter)
{
    // While blinking, the phase chooses the face and the active state has no effect; otherwise an
    // active button shows the second face.
    const int shown = _blinking ? _blinkPhase : (active ? 1 : 0);
    const vwin::vPixmap& face = this->face(shown);
    // A face without pixels is skipped, but the base class still paints.
    if (face.pixels()) {
        const BITMAPINFOHEADER& size = face.bitmapInfo().bmiHeader;
        painter.blit(left, top, size.biWidth, size.biHeight, face, 0, 0);
    }
    return uiObject::paint(painter);
}

bool uiScoreButton::onMouse(float, float, int type, int)
{
    if (type == 2) {
        pressed = true;
    } else if (type == 3) {
        // A release counts only after a press on this button. The flag is cleared before the
        // command goes out.
        const bool wasPressed = pressed;
        pressed = false;
        // A connection that is up has nothing to ask for.
        if (wasPressed && !_connected)
            sendCommand();
    }
    return true;
}

void uiScoreButton::sendCommand()
{
    str text = attrStr(*this, u"cmd");
    // The type stands in for a missing command text; with neither, nothing is sent.
    if (!text.len())
        text = attrStr(*this, u"type");
    if (!text.len())
        return;
    uiCmd cmd(text);
    const str subtype = attrStr(*this, u"subtype");
    if (subtype.len())
        cmd.addArg(subtype.getWCStr());
    kelvo::internal::sendToRoot(*this, cmd);
}
