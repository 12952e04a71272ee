#pragma once

#include "framework/core/export.h"
#include "framework/win/vBrush.h"
#include "framework/win/vWidget.h"
#include "platform/types.h"

#include <cstdint>

namespace vwin {

// The framework's text field: a system edit control wrapped as a widget. It reports, as named
// signals without arguments, "setFocus" and "lostFocus" (the control gained or lost the
// keyboard focus), "textChanged", "returnPressed" and "escapePressed".
//
// The focus and change signals come through the notifications the control sends its parent,
// so they need a parent that is a widget; the key signals come from the control's own keys.
// Tab never reaches the control: it moves the focus on to the next window in tab order.
class V_EXPORT vLineEdit : public vWidget {
public:
    // `parent` is borrowed; `text` is copied and becomes the control's text. The low 16 bits of
    // `flags` are edit styles (4: several lines); the rest are widget flags.
    vLineEdit(vWidget* parent, const char16_t* text, uint32_t flags);
    // A copy would take the window's procedure away from the original.
    vLineEdit(const vLineEdit&) = delete;
    vLineEdit& operator=(const vLineEdit&) = delete;
    ~vLineEdit() override;

    void create() override;
    void destroy() override;
    // The field keeps the geometry it is given: no frame is added.
    void adjustSize(int& x, int& y, int& w, int& h) override;
    void keyEvent(vKeyEvent& e) override;
    void controlCommand(int code) override;
    void controlPaint(vPainter& painter, LRESULT& result) override;

    // Wraps an edit control that exists already; it is never destroyed by this widget.
    virtual void attachEdit(HWND window);
    // Colours 0x00RRGGBB; the background colour is the widget's erase colour.
    virtual void setBackgroundColor(uint32_t color);
    virtual void setTextColor(uint32_t color);

    uint32_t backgroundColor() const { return _eraseColor; }
    uint32_t textColor() const { return _textColor; }

    // The procedure of every window this class subclasses.
    static LRESULT editProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    // Routes the control's messages through this widget from now on.
    void subclass(HWND window);
    void redrawNow();

    vBrush _background;
    uint32_t _textColor = 0;
    // The control's own procedure, given back when the widget lets go of the window.
    WNDPROC _editClassProc = nullptr;
};

} // namespace vwin
