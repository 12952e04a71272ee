#pragma once

#include "framework/core/alist.h"
#include "framework/win/vPixmap.h"
#include "framework/win/vWidget.h"
#include "kelvo/app/uiObject.h"

// The layout object that owns a real window; the root of every layout is one. The objects below
// it have no windows of their own: the widget paints them into its back buffer and hands them
// its mouse, wheel and key input.
//
// It shows one panel at a time. The active panel (at first the widget itself, which shows all
// its visible children) is the only one painted and given input; a history of panels, most
// recent first, decides which one comes back when the active one is put away. The history only
// refers to panels: the tree owns them.
//
// With the attribute "editor" set, a right-button drag moves an object, or resizes it when it
// starts near the object's bottom-right corner, by rewriting its layout attributes.
//
// Attributes: reads "parentHWND" (the window to live in; missing or 0: a top-level window) and
// "editor"; writes "width", "height" (its client size in pixels) and "hwnd". Main thread only.
class uiWidget : public uiObject, public vwin::vWidget {
public:
    uiWidget(uiObject* parent, const char16_t* attributes);
    ~uiWidget() override;

    // "panel" (name) activates the object of that name and is handled when it exists; "mouse"
    // (x, y, type, buttons; screen pixels) goes to the active panel and is handled; "key"
    // (action, virtual key, modifiers) gives a pressed key to the active panel as "keydown" and
    // goes no further.
    // Both kinds of update: the layout's and the window's.
    using uiObject::update;
    using vwin::vWidget::update;

    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    // Closes the framework window that holds this one, if any; a layout widget has none.
    void close() override;
    void resized(bool sizeChanged) override;
    const char16_t* className() const override { return u"uiWidget"; }
    bool isA(const char16_t* name) const override;
    // A change anywhere below repaints the whole window.
    void repaintChild(uiObject* child) override;
    void invalidate() override;

    using vwin::vWidget::activate;
    // Makes `panel` (borrowed; an object of the tree) the active one; nothing for null or the
    // active panel.
    virtual void activate(uiObject* panel);
    // Puts the panel away when it is the active one: the most recent other panel of the history
    // comes back.
    virtual void deactivate(uiObject* panel);
    // Moves the window into `host`'s (borrowed) and fills its client area.
    virtual void embedIn(vwin::vWidget* host);

    void destroyEvent() override;
    using vwin::vWidget::setCaption;
    // To the window named by "parentHWND" (for the root, the main window), else to its own.
    void setCaption(const char16_t* text) override;
    void paintEvent(vwin::vPainter& painter) override;
    void mouseEvent(vwin::vMouseEvent& e) override;
    void wheelEvent(vwin::vWheelEvent& e) override;
    void keyEvent(vwin::vKeyEvent& e) override;
    void focusInEvent(HWND other) override;
    void focusOutEvent(HWND other) override;
    void resizeEvent(int w, int h) override;
    void moveEvent(int x, int y) override;

    // The active panel (borrowed), null after the last one was put away.
    uiObject* activePanel() const { return _active; }
    // Most recent first; the panels are the tree's.
    const vcore::alist<uiObject>& history() const { return _history; }
    const vwin::vPixmap& backBuffer() const { return _backBuffer; }

private:
    // The last "uiVideoCore" below the widget that shows its picture: its rectangle in client
    // pixels is the video window's, never the buffer's.
    bool videoRect(RECT& r);
    void copyBuffer(vwin::vPainter& painter, int w, int h);
    // The editor's share of mouse input.
    void editMouse(const vwin::vMouseEvent& e);
    void refresh();

    vwin::vPixmap _backBuffer;
    // The object the editor holds (borrowed), its rectangle at the press, the drag mode (0 none,
    // 1 move, 2 resize) and the press point.
    uiObject* _picked = nullptr;
    RECT _pickedRect{0, 0, 0, 0};
    int _dragMode = 0;
    int _pressX = 0;
    int _pressY = 0;
    // Borrowed, as the panels of the history.
    uiObject* _active;
    vcore::alist<uiObject> _history{256, false};
};
