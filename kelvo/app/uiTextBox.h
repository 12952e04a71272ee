#pragma once

#include "framework/core/str.h"
#include "framework/win/vPixmap.h"
#include "framework/win/vWidget.h"
#include "kelvo/app/uiObject.h"

// Up to ten short messages stacked upwards from the bottom edge of the box, oldest at the bottom,
// in a window of its own that lies over the layout's window and grows with the number of
// messages. It shows only while its panel is active and it holds a message; messages stay across
// activations. Observes commands without consuming them.
//
// Layout attributes: "color" (background), "textcolor" (0xRRGGBB), "fontsize" (text height as a
// fraction of one message line), "textalign"; writes "hwnd". Main thread only.
class uiTextBox : public uiObject, public vwin::vWidget {
public:
    static constexpr int capacity = 10;

    uiTextBox(uiObject* parent, const char16_t* attributes);
    ~uiTextBox() override;

    // Both kinds of update: the layout's and the window's.
    using uiObject::update;
    using vwin::vWidget::update;

    // "activate" shows the messages, "deactivate" hides them.
    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    // What a text box's command() acts on, for the boxes that act on more.
    static const uiCmdList& boxCommands();
    // At "completed" the window moves into the layout's window.
    void update(const uiUpdate& u) override;
    // A new size draws the messages again and places the window.
    void resized(bool sizeChanged) override;
    const char16_t* className() const override { return u"uiTextBox"; }
    bool isA(const char16_t* name) const override;
    void paintEvent(vwin::vPainter& painter) override;

    // Adds the message as the newest; a message already there (any case) becomes the newest and
    // the newest takes its place. With ten messages a new one is not added.
    void addText(const char16_t* text);
    // Removes every message equal to the text (any case), keeping the order of the rest.
    void removeText(const char16_t* text);
    void clearTexts();

    int count() const { return _count; }
    // Oldest first.
    const vcore::str& text(int i) const { return _texts[i]; }
    bool panelActive() const { return _panelActive; }
    const vwin::vPixmap& backBuffer() const { return _backBuffer; }

private:
    void redraw();
    void showIfHolding();

    vwin::vPixmap _backBuffer;
    vcore::str _texts[capacity];
    int _count = 0;
    // While the box's panel is active.
    bool _panelActive = false;
};
