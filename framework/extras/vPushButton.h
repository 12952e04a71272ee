#pragma once

#include "framework/core/export.h"
#include "framework/extras/vButton.h"
#include "framework/win/vPixmap.h"

#include <cstdint>

namespace vwin {

// A push button that draws itself: its four looks (normal, focused, pressed, disabled) are
// rendered into pixmaps whenever its size, caption or colours change, and painting copies the
// look of the moment. A click by the left mouse button (every press and release on it, however
// quick), Enter or Space is reported as the named signal "clicked" without arguments.
class V_EXPORT vPushButton : public vButton {
public:
    enum class Look { normal, focused, pressed, disabled };

    // A child of `parent` (borrowed) in shades of `faceColor` (0x00RRGGBB).
    vPushButton(vWidget* parent, uint32_t faceColor);
    // The same with its caption, laid out by `textFormat` (the painter's text layout bits; 21
    // centres it and breaks it at words).
    vPushButton(vWidget* parent, const char16_t* caption, uint32_t faceColor, uint32_t textFormat);
    vPushButton(const vPushButton&) = delete;
    vPushButton& operator=(const vPushButton&) = delete;
    ~vPushButton() override = default;

    using vWidget::setCaption;
    void setCaption(const char16_t* text) override;
    void upgrade() override;
    void paintEvent(vPainter& painter) override;
    void mouseEvent(vMouseEvent& e) override;
    void keyEvent(vKeyEvent& e) override;
    void focusInEvent(HWND lost) override;
    void focusOutEvent(HWND gets) override;
    void resizeEvent(int w, int h) override;
    void enterEvent() override;
    void leaveEvent() override;
    // Repaints the button.
    virtual void refresh();

    // The face and the four shades of it.
    void setColor(uint32_t faceColor);
    // The system's colours of buttons in place of the five shades: the look of dialogs.
    void setSystemColors();
    void setPressed(bool pressed);

    // A look as last rendered; empty while the button has no size.
    const vPixmap& look(Look which) const;

    // `rings` one-pixel rings, the first at `inset` pixels from the edge and each further one a
    // pixel further in: `topLeft` along the top and left edges, `bottomRight` along the others.
    static void drawBevel(vPixmap& pixmap, int rings, uint32_t topLeft, uint32_t bottomRight, int inset);

private:
    // Only the bevelled style is built: it keeps no window region.
    static constexpr int kBevelled = 5;
    // Centred both ways on one line.
    static constexpr uint32_t kTextFormat = 21;

    uint32_t _darkShadow = 0;
    uint32_t _shadow = 0;
    uint32_t _face = 0;
    uint32_t _light = 0;
    uint32_t _highlight = 0;
    vPixmap _normal;
    vPixmap _focused;
    vPixmap _pressedLook;
    vPixmap _disabled;
    uint32_t _textFormat = kTextFormat;
    int _buttonStyle = kBevelled;
};

} // namespace vwin
