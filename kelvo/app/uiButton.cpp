/*
 * Draws a button's two faces when they are first needed, and turns a press followed by a release
 * into commands. A face is kept from one paint to the next until resized() reports a new size, so
 * a change of colour or text alone does not redraw it. Clicks pass from onMouse() through click()
 * to the command() of the root object.
 */
#include "kelvo/app/uiButton.h"

#include "kelvo/app/internal/objectText.h"
#include "kelvo/app/uiCmd.h"

namespace {

// Lighter at the top for the normal face, darker for the held one; framed.
constexpr int kGradientFlags = 259;

} // namespace

uiButton::uiButton(uiObject* parent, const char16_t* attributes) : uiObject(parent, attributes)
{
}

uiButton::~uiButton() = default;

bool uiButton::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"uiButton") == 0 || uiObject::isA(name);
}

void uiButton::resized(bool sizeChanged)
{
    uiObject::resized(sizeChanged);
    if (!sizeChanged)
        return;
    _normal.done();
    _held.done();
    _normalDrawn = false;
    _heldDrawn = false;
}

const vwin::vPixmap& uiButton::picture(bool held) const
{
    vwin::vPixmap& face = held ? _held : _normal;
    bool& drawn = held ? _heldDrawn : _normalDrawn;
    if (drawn)
        return face;
    // Set before the attempt, so a picture that cannot be created is not tried again at every
    // paint, only after the next change of size. Until then paint() finds no pixels and skips the
    // blit.
    drawn = true;
    const int w = right - left;
    const int h = bottom - top;
    const auto color = static_cast<uint32_t>(attrInt(u"color"));
    if (face.create(w, h, 32)) {
        face.drawGradient(0, 0, w, h, color, held ? 80.0f : 120.0f, held ? 100.0f : 90.0f, kGradientFlags);
        kelvo::app::drawObjectText(*this, face, w, h);
    }
    return face;
}

int uiButton::paint(vwin::vPainter& painter)
{
    // The face follows `active`, not the `pressed` flag that onMouse() keeps.
    const vwin::vPixmap& face = picture(active != 0);
    if (face.pixels()) {
        const BITMAPINFOHEADER& size = face.bitmapInfo().bmiHeader;
        painter.blit(left, top, size.biWidth, size.biHeight, face, 0, 0);
    }
    return uiObject::paint(painter);
}

bool uiButton::onMouse(float, float, int type, int)
{
    if (type == 2) {
        pressed = true;
    } else if (type == 3) {
        // A release without an earlier press does nothing. The flag is cleared before click(), so
        // the commands run with the button already released.
        const bool wasPressed = pressed;
        pressed = false;
        if (wasPressed)
            click();
    }
    return true;
}

void uiButton::click()
{
    // Both texts are taken first: the first command may change this button's attributes.
    const vcore::str first(attrText(u"cmd"));
    const vcore::str second(attrText(u"cmd2"));
    uiObject* root = rootObject();
    // A button without a root object takes its own commands.
    if (!root)
        root = this;
    for (const vcore::str* text : {&first, &second}) {
        if (!text->len())
            continue;
        // The constructor splits at blanks: "show main" becomes the command show with the argument
        // main.
        uiCmd cmd(*text);
        root->command(&cmd);
    }
}
