/*
 * Checks a modal dialog in two ways: its parts and layout right after construction, and its result
 * after a simulated user has ended it. For the second, a ModalScript is created before
 * showModal(), and its script presses keys or clicks once the modal loop runs. Results are the
 * index of the button, or -1 for Escape and the close box, and resultText() gives the text. The
 * window is gone when showModal() returns, so what concerns focus or captions is recorded inside
 * the script and checked afterwards. A row therefore builds its own dialog.
 */
#include "framework/extras/vDialog.h"

#include "framework/extras/tests/modalScript.h"
#include "framework/extras/vLineEdit.h"
#include "framework/extras/vListView.h"
#include "framework/extras/vListViewItem.h"
#include "framework/extras/vPushButton.h"
#include "framework/win/tests/recordingWidget.h"
#include "framework/win/vLabel.h"
#include "platform/user/capture.h"
#include "platform/user/inbound.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using platform::inbound::MouseButton;
using platform::inbound::Press;
using vtest::ModalScript;
using vtest::RecordingWidget;
using vtest::tapKey;
using vtest::typeKeys;
using vwin::vDialog;
using Journal = std::vector<std::string>;

namespace {

// Built from the stored length rather than up to the first zero, so a text with an embedded zero
// would not compare equal by accident.
std::u16string textOf(const vcore::str& s)
{
    return std::u16string(s.getWCStr(), s.len());
}

// "(none)" tells a button that does not exist from one whose caption is empty.
std::u16string captionOf(vwin::vWidget* w)
{
    return w ? textOf(w->caption()) : u"(none)";
}

// The window the dialogs stand over: (200, 150), 600 x 400.
struct Owner {
    // The rectangle is given by its edges: 800 - 200 is 600 wide and 550 - 150 is 400 high.
    Owner() : window("P", journal, nullptr, {200, 150, 800, 550}) {}
    // Must stay ahead of window, which receives it while being constructed; members are built in
    // the order of declaration.
    Journal journal;
    RecordingWidget window;
};

} // namespace

TEST(Dialog, ButtonsFromTheTextsGiven)
{
    struct Row {
        const char* name;
        const char16_t* first;
        const char16_t* second;
        int count;
        std::u16string caption0;
        std::u16string caption1;
    };
    // The number of buttons follows the count of non-empty texts, but captions go by position.
    // With only the second text given there is one button, and it takes the empty first caption.
    const Row rows[] = {
        {"both", u"Ok", u"Cancel", 2, u"Ok", u"Cancel"},
        {"first only", u"Ok", nullptr, 1, u"Ok", u"(none)"},
        {"second only: one button without a caption", nullptr, u"Cancel", 1, u"", u"(none)"},
        {"none", nullptr, nullptr, 0, u"(none)", u"(none)"},
        {"empty texts count as none", u"", u"", 0, u"(none)", u"(none)"},
    };
    Owner o;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vDialog d(&o.window, u"T", u"Message", row.first, row.second, 0, nullptr, 0);
        EXPECT_EQ(d.buttonCount(), row.count);
        EXPECT_EQ(captionOf(d.button(0)), row.caption0);
        EXPECT_EQ(captionOf(d.button(1)), row.caption1);
    }
}

TEST(Dialog, SetButtonTextOnlyForButtonsThatExist)
{
    Owner o;
    vDialog d(&o.window, u"T", u"Message", u"Ok", u"Cancel", 0, nullptr, 0);
    // An index past the end and a negative one must both be ignored without touching the existing
    // captions.
    d.setButtonText(5, u"Later");
    d.setButtonText(-1, u"Later");
    EXPECT_EQ(captionOf(d.button(0)), u"Ok");
    EXPECT_EQ(captionOf(d.button(1)), u"Cancel");
    d.setButtonText(1, u"Later");
    EXPECT_EQ(captionOf(d.button(1)), u"Later");
}

TEST(Dialog, LaysItselfOutOverItsParent)
{
    Owner o;
    // The 1 asks for a one-line field, filled with the text after it; the other tests pass 0 for
    // no field, 3 for several lines and -1 for a list.
    vDialog d(&o.window, u"Expert Connection", u"Enter Server IP and Port of Expert", u"Ok", u"Cancel", 1,
              u"10.0.0.7:2000", 0);
    const int sp = vDialog::kSpacing;
    const vwin::vRect client = d.clientRect();
    ASSERT_NE(d.label(), nullptr);
    ASSERT_NE(d.lineEdit(), nullptr);
    EXPECT_EQ(d.choiceList(), nullptr);
    EXPECT_EQ(d.iconWidget(), nullptr);

    // The message across the top, the field below it as wide, the buttons centred at the bottom.
    vwin::vWidget& label = *d.label();
    vwin::vWidget& edit = *d.lineEdit();
    EXPECT_EQ(label.x(), sp);
    EXPECT_EQ(label.y(), sp);
    // One spacing is left free on either side.
    EXPECT_EQ(label.totalWidth(), client.width() - 2 * sp);
    EXPECT_EQ(edit.x(), sp);
    EXPECT_EQ(edit.y(), label.y() + label.totalHeight() + sp);
    EXPECT_EQ(edit.totalWidth(), label.totalWidth());
    EXPECT_GT(edit.totalHeight(), 8 + sp);
    vwin::vWidget& ok = *d.button(0);
    vwin::vWidget& cancel = *d.button(1);
    EXPECT_EQ(ok.totalWidth(), cancel.totalWidth());
    EXPECT_GE(ok.totalWidth(), 60);
    EXPECT_EQ(cancel.x(), ok.x() + ok.totalWidth() + sp);
    // Compares the space left of the first button with the space right of the last. An odd
    // remainder cannot be halved evenly, so they may differ by 1.
    EXPECT_LE(std::abs(ok.x() - (client.width() - cancel.x() - cancel.totalWidth())), 1);
    // The buttons are placed from the bottom here and from the field in the next check; both hold
    // only if the client height is the exact sum of the parts and their gaps.
    EXPECT_EQ(ok.y() + ok.totalHeight(), client.height() - sp);
    EXPECT_EQ(ok.y(), edit.y() + edit.totalHeight() + sp) << "nothing left over between the parts";

    // Centred on the parent's window rectangle.
    const vwin::vRect over = o.window.windowRect();
    const vwin::vRect own = d.windowRect();
    // The sum of two opposite edges is twice the centre, which avoids a division. A difference of
    // 1 is thus half a pixel.
    EXPECT_LE(std::abs((own.left + own.right) - (over.left + over.right)), 1);
    EXPECT_LE(std::abs((own.top + own.bottom) - (over.top + over.bottom)), 1);
    EXPECT_EQ(captionOf(&d), u"Expert Connection");
}

TEST(Dialog, IconBesideALeftAlignedMessage)
{
    Owner o;
    vDialog d(&o.window, u"Warning", u"Exit Competition\nAre you sure?", u"Yes", u"No", 0, nullptr, 32515);
    ASSERT_NE(d.iconWidget(), nullptr);
    vwin::vWidget& icon = *d.iconWidget();
    const int sp = vDialog::kSpacing;
    EXPECT_EQ(icon.x(), sp);
    EXPECT_EQ(icon.y(), sp);
    EXPECT_GT(icon.totalWidth(), 0);
    // The icon takes the left side, so the message starts after it and a further spacing, while
    // its right edge stays where it would be without an icon.
    EXPECT_EQ(d.label()->x(), sp + icon.totalWidth() + sp);
    EXPECT_EQ(d.label()->x() + d.label()->totalWidth(), d.clientRect().width() - sp);
}

// Which button, key or close ends the dialog, and with what.
TEST(Dialog, ResultsOfButtonsKeysAndTheCloseBox)
{
    // play is called by the script within the modal run and has to end the dialog; result is what
    // showModal() must then return.
    struct Row {
        const char* name;
        const char16_t* first;
        const char16_t* second;
        std::function<void(vDialog&)> play;
        int result;
    };
    const Row rows[] = {
        {"Return on the first button, which has the focus", u"Yes", u"No", [](vDialog&) { tapKey(VK_RETURN); }, 0},
        {"Space on the second button", u"Yes", u"No",
         [](vDialog& d) {
             // Space acts on the button that has the focus, so the focus has to move off the first
             // one beforehand.
             d.button(1)->setFocus();
             tapKey(VK_SPACE);
         },
         1},
        {"Escape", u"Yes", u"No", [](vDialog&) { tapKey(VK_ESCAPE); }, -1},
        {"a mnemonic", u"&Yes", u"&No", [](vDialog&) { tapKey('N'); }, 1},
        {"a mnemonic of the first button", u"&Yes", u"&No", [](vDialog&) { tapKey('Y'); }, 0},
        {"a letter that is none", u"&Yes", u"&No", [](vDialog&) {
             // 'Q' belongs to neither caption and must end nothing, so Escape has to follow; a
             // result other than -1 would mean the letter was taken for a button.
             tapKey('Q');
             tapKey(VK_ESCAPE);
         },
         -1},
        {"Right moves to the second button", u"Yes", u"No",
         [](vDialog& d) {
             // Sent rather than injected: SendMessageW returns after the button has handled the
             // key, so the focus has moved before Return arrives.
             SendMessageW(d.button(0)->winId(), WM_KEYDOWN, VK_RIGHT, 0);
             tapKey(VK_RETURN);
         },
         1},
        {"a click on the second button", u"Yes", u"No",
         [](vDialog& d) {
             // windowRect() is in screen coordinates, as the injected mouse needs; 5 pixels in
             // from the corner lies within the button.
             const vwin::vRect r = d.button(1)->windowRect();
             platform::inbound::mouseButton(r.left + 5, r.top + 5, MouseButton::Left, Press::Down);
             platform::inbound::mouseButton(r.left + 5, r.top + 5, MouseButton::Left, Press::Up);
         },
         1},
        {"the close box", u"Yes", u"No", [](vDialog& d) { platform::inbound::closeRequested(d.winId()); }, -1},
    };
    Owner o;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With 0 lines there is no field, and the text "start" serves only to show that
        // resultText() hands it back unchanged.
        vDialog d(&o.window, u"Question", u"Go on?", row.first, row.second, 0, u"start", 0);
        // The script holds references to d and row, which is sound because both outlive the modal
        // run.
        ModalScript script([&] { row.play(d); });
        EXPECT_EQ(d.showModal(false, true), row.result);
        EXPECT_TRUE(script.ran());
        EXPECT_EQ(textOf(d.resultText()), u"start") << "no input: the text stays";
        EXPECT_FALSE(d.isValid()) << "the window is gone";
    }
}

TEST(Dialog, OneLineFieldAnswers)
{
    struct Row {
        const char* name;
        std::function<void(vDialog&)> play;
        int result;
        std::u16string text;
    };
    // The field's text becomes the result when Return or Escape is pressed in the field. Ending by
    // the second button or the close box leaves the preset text, even though something was typed.
    const Row rows[] = {
        {"typed and Return", [](vDialog&) {
             typeKeys("1.2.3.4:20");
             tapKey(VK_RETURN);
         },
         0, u"10.0.0.7:20001.2.3.4:20"},
        {"Escape in the field takes the text but cancels", [](vDialog&) {
             typeKeys("9");
             tapKey(VK_ESCAPE);
         },
         -1, u"10.0.0.7:20009"},
        {"the second button", [](vDialog& d) {
             typeKeys("5");
             // The button needs the key down and the key up to count as pressed. They go to it
             // directly, so the field keeps the focus.
             d.button(1)->sendEvent(WM_KEYDOWN, VK_SPACE, 0);
             d.button(1)->sendEvent(WM_KEYUP, VK_SPACE, 0);
         },
         1, u"10.0.0.7:2000"},
        {"Return reaching the dialog itself", [](vDialog& d) { d.sendEvent(WM_KEYDOWN, VK_RETURN, 0); }, 0,
         u"10.0.0.7:2000"},
        {"the close box keeps the initial text", [](vDialog& d) {
             typeKeys("7");
             platform::inbound::closeRequested(d.winId());
         },
         -1, u"10.0.0.7:2000"},
    };
    Owner o;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vDialog d(&o.window, u"Expert Connection", u"Enter Server IP and Port of Expert", u"Ok", u"Cancel", 1,
                  u"10.0.0.7:2000", 0);
        bool fieldFocused = false;
        ModalScript script([&] {
            // The caret stands at the end of the preset text.
            SendMessageW(d.lineEdit()->winId(), WM_KEYDOWN, VK_END, 0);
            // Noted here because after showModal() there is no field left to ask.
            fieldFocused = d.lineEdit()->hasFocus();
            row.play(d);
        });
        EXPECT_EQ(d.showModal(false, true), row.result);
        EXPECT_TRUE(fieldFocused) << "the field has the focus as the dialog opens";
        EXPECT_EQ(textOf(d.resultText()), row.text);
    }
}

TEST(Dialog, SeveralLinesTakeReturnAsText)
{
    Owner o;
    // With several lines Return starts a new line, so the test cannot use it to end the dialog and
    // presses a button with Space instead.
    vDialog d(&o.window, u"Note", u"Write a note", u"Ok", u"Cancel", 3, u"", 0);
    // Once both lines are there, the first button ends the dialog.
    struct Finisher {
        vDialog* d;
        void changed()
        {
            // The signal comes with each change, and earlier texts such as "a" do not match, so
            // the button is not pressed too soon. Return is stored as the pair "\r\n".
            if (d->lineEdit()->caption() == u"a\r\nb") {
                d->button(0)->setFocus();
                tapKey(VK_SPACE);
            }
        }
    } finisher{&d};
    d.lineEdit()->connect(u"textChanged", &finisher, nullptr, &Finisher::changed);
    ModalScript script([] {
        typeKeys("a");
        tapKey(VK_RETURN);
        typeKeys("b");
    });
    EXPECT_EQ(d.showModal(false, true), 0);
    EXPECT_EQ(textOf(d.resultText()), u"a\r\nb");
}

TEST(Dialog, WarningAsksYesOrNo)
{
    struct Row {
        const char* name;
        std::function<void()> play;
        int result;
    };
    const Row rows[] = {
        {"Return: Yes", [] { tapKey(VK_RETURN); }, 0},
        {"Right, then Return: No", [] {
             // This row has no dialog object to name a button, so the key goes to whichever window
             // has the focus.
             SendMessageW(GetFocus(), WM_KEYDOWN, VK_RIGHT, 0);
             tapKey(VK_RETURN);
         },
         1},
        {"Escape", [] { tapKey(VK_ESCAPE); }, -1},
    };
    Owner o;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::u16string title;
        std::u16string focused;
        ModalScript script([&] {
            // warning() builds its dialog itself and returns only the result, so the script finds
            // the window as the root above the focused control.
            vwin::vWidget dialog(GetAncestor(GetFocus(), GA_ROOT));
            title = textOf(dialog.caption());
            focused = textOf(vwin::vWidget(GetFocus()).caption());
            row.play();
        });
        EXPECT_EQ(vDialog::warning(&o.window, u"Do you want to clean the log files?"), row.result);
        EXPECT_EQ(title, u"Warning");
        // The focus starts on Yes, which is why a plain Return answers 0.
        EXPECT_EQ(focused, u"Yes");
    }
}

namespace {

// A left click on the middle of row `row` of the dialog's list, or on its button.
void clickRow(vDialog& d, int row, int rowHeight)
{
    vwin::vWidget& list = *d.choiceList();
    const int x = list.screenX() + 10;
    // Aims at the middle of the row: with a height of 20, row 1 is hit 30 pixels below the top of
    // the list. This relies on row 0 standing at the very top, so the list must not be scrolled.
    const int y = list.screenY() + row * rowHeight + rowHeight / 2;
    platform::inbound::mouseButton(x, y, MouseButton::Left, Press::Down);
    platform::inbound::mouseButton(x, y, MouseButton::Left, Press::Up);
}

// Presses and releases at the same point, so both halves of the click land on the same button.
void clickButton(vDialog& d, int index)
{
    const vwin::vRect r = d.button(index)->windowRect();
    platform::inbound::mouseButton(r.left + 5, r.top + 5, MouseButton::Left, Press::Down);
    platform::inbound::mouseButton(r.left + 5, r.top + 5, MouseButton::Left, Press::Up);
}

} // namespace

TEST(Dialog, ChoiceListOffersThePieces)
{
    Owner o;
    // With -1 the text is split at each "|" into rows of a list, and lines() reports the number of
    // pieces, here 3.
    vDialog d(&o.window, u"Judge", u"Choose the judge", u"Ok", u"Cancel", -1, u"J1|J2|Referee", 0);
    ASSERT_NE(d.choiceList(), nullptr);
    EXPECT_EQ(d.lineEdit(), nullptr);
    EXPECT_EQ(d.lines(), 3);
    vwin::vListView& list = *d.choiceList();
    std::vector<std::u16string> rows;
    // itemAt() gives null past the last row, which ends the loop and catches surplus rows as well
    // as missing ones.
    for (int i = 0; vwin::vListViewItem* row = list.itemAt(i); ++i)
        rows.push_back(textOf(row->text()));
    EXPECT_EQ(rows, (std::vector<std::u16string>{u"J1", u"J2", u"Referee"}));
    EXPECT_TRUE(list.readOnly);
    EXPECT_EQ(list.eraseColor(), 0xFFFFFFu);
    EXPECT_FALSE(list.horizontalBarEnabled());
    // Three rows of one text height fill the list, below the message.
    const int rowHeight = list.itemAt(0)->height();
    EXPECT_GT(rowHeight, 0);
    EXPECT_EQ(list.y(), d.label()->y() + d.label()->totalHeight() + vDialog::kSpacing);
    // The height is exactly that of the rows, so the three choices show without scrolling.
    EXPECT_EQ(list.totalHeight(), 3 * rowHeight);
    EXPECT_EQ(list.totalWidth(), d.label()->totalWidth());
}

TEST(Dialog, ChoiceListAnswers)
{
    struct Row {
        const char* name;
        std::function<void(vDialog&, int)> play;
        int result;
        std::u16string text;
    };
    // A chosen row replaces the text whichever button ends the dialog. Without a choice, or after
    // Escape, the whole "J1|J2|Referee" comes back.
    const Row rows[] = {
        {"the second row, then Ok", [](vDialog& d, int h) {
             clickRow(d, 1, h);
             clickButton(d, 0);
         },
         0, u"J2"},
        {"the third row, then Cancel: the chosen text all the same", [](vDialog& d, int h) {
             clickRow(d, 2, h);
             clickButton(d, 1);
         },
         1, u"Referee"},
        {"no row chosen: the text stays", [](vDialog& d, int) { clickButton(d, 0); }, 0, u"J1|J2|Referee"},
        {"Escape in the list", [](vDialog& d, int h) {
             clickRow(d, 0, h);
             vtest::tapKey(VK_ESCAPE);
         },
         -1, u"J1|J2|Referee"},
    };
    Owner o;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vDialog d(&o.window, u"Judge", u"Choose the judge", u"Ok", u"Cancel", -1, u"J1|J2|Referee", 0);
        // Read before the modal run, while the list and its rows still exist.
        const int rowHeight = d.choiceList()->itemAt(0)->height();
        bool listFocused = false;
        ModalScript script([&] {
            listFocused = d.choiceList()->hasFocus();
            row.play(d, rowHeight);
        });
        EXPECT_EQ(d.showModal(false, true), row.result);
        EXPECT_TRUE(listFocused) << "the list has the focus as the dialog opens";
        EXPECT_EQ(textOf(d.resultText()), row.text);
    }
}

// A question of three buttons in a row, moved up or down from the middle of its parent by its
// placement; each mnemonic answers its button's place.
TEST(Dialog, ThreeButtonsAndAPlacement)
{
    // These rows use the constructor with three button texts, where the number after them is the
    // vertical shift in pixels and no field can be asked for.
    struct Row {
        const char* name;
        int placement;
        UINT key;
        int result;
    };
    // The letters are the ones marked by "&" in the captions: I, O and C answer 0, 1 and 2.
    const Row rows[] = {
        {"in the middle, first", 0, 'I', 0},
        {"above, second", -200, 'O', 1},
        {"below, third", 200, 'C', 2},
        {"escape", 0, VK_ESCAPE, -1},
    };
    Owner o;
    const vwin::vRect over = o.window.windowRect();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vDialog d(&o.window, u"Brisco", u"Do you want to insert a new element?", u"&Insert", u"&Overwrite",
                  u"&Cancel", row.placement, 32515);
        ASSERT_EQ(d.buttonCount(), 3);
        EXPECT_EQ(captionOf(d.button(2)), u"&Cancel");
        const int sp = vDialog::kSpacing;
        EXPECT_EQ(d.button(1)->x(), d.button(0)->x() + d.button(0)->totalWidth() + sp);
        EXPECT_EQ(d.button(2)->x(), d.button(1)->x() + d.button(1)->totalWidth() + sp);
        EXPECT_EQ(d.button(2)->y(), d.button(0)->y());
        const vwin::vRect own = d.windowRect();
        EXPECT_LE(std::abs((own.left + own.right) - (over.left + over.right)), 1);
        // Both sums are twice a centre, so the shift counts twice: at -200 the dialog's sum lies
        // 400 below the parent's, and subtracting 2 * -200 brings the difference back to 0.
        EXPECT_LE(std::abs((own.top + own.bottom) - (over.top + over.bottom) - 2 * row.placement), 1);
        ModalScript script([&] { tapKey(row.key); });
        EXPECT_EQ(d.showModal(false, true), row.result);
    }
}
