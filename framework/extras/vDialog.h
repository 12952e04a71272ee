#pragma once

#include "framework/core/export.h"
#include "framework/core/str.h"
#include "framework/win/vFont.h"
#include "framework/win/vRect.h"
#include "framework/win/vWidget.h"

#include <cstdint>

namespace vwin {

class vLabel;
class vLineEdit;
class vListView;
class vPushButton;

// The framework's modal dialog: a title, a message, an optional icon, an optional input (a field
// of one or several lines, or a list to choose from) and up to three buttons. It lays itself out
// from its measured texts and centres itself over its parent (or the desktop), moved down by its
// placement (up for a negative one).
//
// Run it with showModal: the answer is the position of the button that ended it, 0 for Return
// in a field of one line, -1 for Escape or a window closed otherwise; resultText() is then the
// text entered or chosen (the initial text while nothing replaced it).
class V_EXPORT vDialog : public vWidget {
public:
    static constexpr int kSpacing = 10;

    // `parent` is borrowed, for the font and the place only: the dialog is a window of its own.
    // A null or empty button text makes no button (two buttons only with both texts; the second
    // text alone makes one button without a caption). `lines`: 0 no input, 1 a field of one
    // line, more a field of several lines, below 0 a list of the choices in `text` separated by
    // "|". `iconId` 1 or more shows that icon resource (32515: the system's warning icon).
    vDialog(vWidget* parent, const char16_t* title, const char16_t* message, const char16_t* button1,
            const char16_t* button2, int lines, const char16_t* text, int iconId);
    // A question with up to three buttons (as many as texts are given, in their order) and no
    // input, `placement` pixels below the middle of its parent.
    vDialog(vWidget* parent, const char16_t* title, const char16_t* message, const char16_t* button1,
            const char16_t* button2, const char16_t* button3, int placement, int iconId);
    vDialog(const vDialog&) = delete;
    vDialog& operator=(const vDialog&) = delete;
    ~vDialog() override;

    void keyEvent(vKeyEvent& e) override;
    void resizeEvent(int w, int h) override;
    // The dialog's own window hands the keyboard focus on to its input or first button.
    void focusInEvent(HWND lost) override;

    // Ends the dialog for the signal being handled: the position of the button that sent it
    // (0 for the field's Return, else -1), with the field's text or the chosen row's.
    virtual void done();
    // Nothing for a button that does not exist.
    virtual void setButtonText(int index, const char16_t* text);

    // "Warning" with the text, "Yes" and "No" and the warning icon, run modally: 0 Yes, 1 No,
    // -1 Escape.
    static int warning(vWidget* parent, const char16_t* text);

    const vcore::str& resultText() const { return _resultText; }
    int lines() const { return _lines; }
    int buttonCount() const { return _buttonCount; }
    // Borrowed; null for what the dialog does not have.
    vPushButton* button(int index) const;
    vLabel* label() const { return _label; }
    vLineEdit* lineEdit() const { return _lineEdit; }
    vListView* choiceList() const { return _choiceList; }
    vWidget* iconWidget() const { return _iconWidget; }

private:
    void makeIcon(int iconId);
    void build(vWidget* parent, const char16_t* message, const char16_t* const* buttons, int lines,
               const char16_t* text, int iconId, int placement);
    void makeButtons(const char16_t* const* texts);
    void makeInput(int lines, const char16_t* text);
    void measure(const char16_t* message);
    void placeOverParent(vWidget* parent, int placement);
    // The input, else the first button: where the keyboard focus belongs.
    HWND focusTarget() const;
    // Escape in the field ends the dialog as Escape on the dialog does.
    void escape();
    void finish(int result);

    vLabel* _label = nullptr;
    vLineEdit* _lineEdit = nullptr;
    vListView* _choiceList = nullptr;
    int _buttonCount = 0;
    vWidget* _iconWidget = nullptr;
    vPushButton** _buttons = nullptr;
    vcore::str _resultText;
    int _lines = 0;
    vFont _ownFont;
    vRect _iconBox;
    vRect _labelBox;
    vRect _inputBox;
    vRect _buttonBox;
    vRect _buttonsBox;
};

} // namespace vwin
