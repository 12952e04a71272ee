/*
 * Exercises the line edit on top of the system's EDIT control: keys and focus changes go in, and
 * text, signals, pixels and window handles are read back. Most tests build a FieldScene, attach a
 * Signals counter to its field and compare counts after each step. Input and focus changes are
 * followed by a pump, since queued messages have no effect until then. The last tests deal with
 * lifetime: a control that was attached outlives the object, while one that the object made goes
 * with it.
 */
#include "framework/extras/vLineEdit.h"

#include "framework/win/tests/recordingWidget.h"
#include "platform/gdi/colors.h"
#include "platform/user/capture.h"
#include "platform/user/edit.h"
#include "platform/user/inbound.h"
#include "platform/user/input.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using platform::inbound::Press;
using vtest::RecordingWidget;
using vwin::vLineEdit;
using Journal = std::vector<std::string>;

namespace {

// Both halves of the key are queued before the pump, so a signal sent on the way up as well would
// be counted twice.
void tap(UINT vk)
{
    platform::inbound::key(vk, Press::Down);
    platform::inbound::key(vk, Press::Up);
    vtest::pumpWidgets();
}

// Keys are named by virtual key codes, which for letters are the capitals: 'j' is sent as 'J'. No
// Shift is held, so the control still receives a small letter.
void type(const char* text)
{
    for (const char* p = text; *p; ++p)
        tap(*p >= 'a' && *p <= 'z' ? static_cast<UINT>(*p - 'a' + 'A') : static_cast<UINT>(*p));
}

std::u16string textOf(vwin::vWidget& w)
{
    const vcore::str t = w.caption();
    return std::u16string(t.getWCStr(), t.len());
}

// Counts every signal of a line edit by name.
struct Signals {
    explicit Signals(vLineEdit& edit)
    {
        edit.connect(u"setFocus", this, nullptr, &Signals::focus);
        edit.connect(u"lostFocus", this, nullptr, &Signals::lost);
        edit.connect(u"textChanged", this, nullptr, &Signals::changed);
        edit.connect(u"returnPressed", this, nullptr, &Signals::returned);
        edit.connect(u"escapePressed", this, nullptr, &Signals::escaped);
    }
    void focus() { ++count["setFocus"]; }
    void lost() { ++count["lostFocus"]; }
    void changed() { ++count["textChanged"]; }
    void returned() { ++count["returnPressed"]; }
    void escaped() { ++count["escapePressed"]; }
    // A signal that never came reads as 0, because the map adds the missing entry.
    int operator[](const char* name) { return count[name]; }
    std::map<std::string, int> count;
};

// A white top-level window at (100, 100), 300 x 200, with a field at (10, 10), 200 x 24 (taller
// with several lines) and a second tab stop below it.
struct FieldScene {
    explicit FieldScene(uint32_t flags = 0x40800000, const char16_t* text = u"")
        : window("W", journal, nullptr, {100, 100, 400, 300})
    {
        window.setEraseColor(0xFFFFFF);
        edit = std::make_unique<vLineEdit>(&window, text, flags);
        // ES_MULTILINE is the bit 0x4, so flags of 0x40800004 give a field 80 high and 0x40800000
        // one of 24.
        edit->setGeometry(10, 10, 200, (flags & ES_MULTILINE) ? 80 : 24);
        other = std::make_unique<RecordingWidget>("O", journal, &window, RECT{10, 120, 110, 150},
                                                  vwin::widgetFlag::visible | vwin::widgetFlag::tabStop);
        vtest::pumpWidgets();
    }
    // The order of these members matters. The journal comes first because both recording widgets
    // write to it, and the two children come after the window so that they are destroyed before
    // it.
    Journal journal;
    RecordingWidget window;
    std::unique_ptr<vLineEdit> edit;
    std::unique_ptr<RecordingWidget> other;
};

} // namespace

TEST(LineEdit, IsTheSystemEditWithTheGivenText)
{
    FieldScene s(0x40800000, u"10.0.0.7:2000");
    char16_t name[16] = {};
    GetClassNameW(s.edit->winId(), name, 16);
    // Compared without case, as the system spells its class name "Edit".
    EXPECT_EQ(vcore::str::compareI(name, u"EDIT"), 0);
    EXPECT_EQ(textOf(*s.edit), u"10.0.0.7:2000");
    EXPECT_EQ(GetParent(s.edit->winId()), s.window.winId());
    EXPECT_EQ(vwin::vWidget::widgetOf(s.edit->winId()), s.edit.get());
    EXPECT_TRUE(s.edit->style() & WS_TABSTOP);
    EXPECT_TRUE(s.edit->exStyle() & WS_EX_NOPARENTNOTIFY);
    // The field takes the geometry it is given, sunken border and all.
    EXPECT_EQ(s.edit->totalWidth(), 200);
    EXPECT_EQ(s.edit->totalHeight(), 24);
}

TEST(LineEdit, ReportsFocusChangesAndKeys)
{
    FieldScene s;
    Signals got(*s.edit);
    s.edit->setFocus();
    vtest::pumpWidgets();
    EXPECT_EQ(got["setFocus"], 1);

    type("judge");
    EXPECT_EQ(textOf(*s.edit), u"judge");
    // One change for each of the five letters.
    EXPECT_EQ(got["textChanged"], 5);

    tap(VK_RETURN);
    tap(VK_ESCAPE);
    EXPECT_EQ(got["returnPressed"], 1) << "on the key going down only";
    EXPECT_EQ(got["escapePressed"], 1);
    EXPECT_EQ(textOf(*s.edit), u"judge") << "one line keeps its text on Return and Escape";
    EXPECT_EQ(got["textChanged"], 5);

    s.other->setFocus();
    vtest::pumpWidgets();
    EXPECT_EQ(got["lostFocus"], 1);
    EXPECT_EQ(got["setFocus"], 1);
}

TEST(LineEdit, SettingTheTextIsAChange)
{
    FieldScene s;
    Signals got(*s.edit);
    // Nothing is pumped before the checks, so the signal has to come from within the call itself.
    s.edit->setCaption(u"referee");
    EXPECT_EQ(textOf(*s.edit), u"referee");
    EXPECT_EQ(got["textChanged"], 1);
}

TEST(LineEdit, TabMovesTheFocusAndInsertsNothing)
{
    struct Row {
        const char* name;
        uint32_t flags;
    };
    // The two sets of flags differ only in ES_MULTILINE. The second row matters because an edit
    // control with several lines may take Tab as text.
    const Row rows[] = {{"one line", 0x40800000}, {"several lines", 0x40800004}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FieldScene s(row.flags, u"ab");
        Signals got(*s.edit);
        s.edit->setFocus();
        vtest::pumpWidgets();
        // Drops what building the scene and focusing the field wrote, so the comparison below
        // covers the Tab key alone.
        s.journal.clear();
        tap(VK_TAB);
        EXPECT_TRUE(s.other->hasFocus());
        EXPECT_EQ(textOf(*s.edit), u"ab");
        EXPECT_EQ(got["textChanged"], 0);
        EXPECT_EQ(got["lostFocus"], 1);
        // The key reached neither the parent nor the next window, only moved the focus there.
        EXPECT_EQ(s.journal, Journal{"O:focus"});
    }
}

TEST(LineEdit, SeveralLinesTakeReturnAndStillReportIt)
{
    FieldScene s(0x40800004);
    Signals got(*s.edit);
    s.edit->setFocus();
    vtest::pumpWidgets();
    type("a");
    tap(VK_RETURN);
    type("b");
    // Return puts in a carriage return and a line feed, and the signal is sent besides, not
    // instead.
    EXPECT_EQ(textOf(*s.edit), u"a\r\nb");
    EXPECT_EQ(got["returnPressed"], 1);
}

TEST(LineEdit, PaintsInItsColours)
{
    FieldScene s(0x40000000, u"WWWWWWWW");
    auto colours = [&] {
        s.window.update();
        s.edit->update();
        vtest::pumpWidgets();
        std::optional<platform::Pixels> p = platform::captureWindow(s.window.winId());
        std::map<uint32_t, int> seen;
        // The field spans 10 to 210 across and 10 to 34 down; staying 2 pixels inside leaves its
        // edges out. That is 196 x 20 = 3920 pixels, so a count above 1000 means at least a
        // quarter has the colour while leaving room for the letters.
        for (int y = 12; y < 32; ++y)
            for (int x = 12; x < 208; ++x)
                ++seen[p->at(x, y)];
        return seen;
    };
    std::map<uint32_t, int> start = colours();
    EXPECT_GT(start[vwin::vPainter::sysColor(COLOR_WINDOW)], 1000) << "the system's window colour at first";

    s.edit->setBackgroundColor(0x203040);
    s.edit->setTextColor(0xF0E000);
    EXPECT_EQ(s.edit->backgroundColor(), 0x203040u);
    EXPECT_EQ(s.edit->eraseColor(), 0x203040u);
    std::map<uint32_t, int> now = colours();
    EXPECT_GT(now[0x203040], 1000);
    // A colour that was not seen reads as 0, which shows that the yellow found below comes from
    // setTextColor.
    EXPECT_EQ(start[0xF0E000], 0);
    EXPECT_GT(now[0xF0E000], 0) << "the text in its colour";
}

TEST(LineEdit, ColoursFromAnotherThreadShowOnTheWindowsOwn)
{
    FieldScene s(0x40000000, u"");
    s.window.update();
    vtest::pumpWidgets();
    // The window's thread waits in join meanwhile and pumps nothing, so setting the colour must
    // not wait for that thread, or neither would go on.
    std::thread([&] { s.edit->setBackgroundColor(0x405060); }).join();
    // Only asked for: the repaint is the window thread's, when it pumps.
    vtest::pumpWidgets();
    std::optional<platform::Pixels> p = platform::captureWindow(s.window.winId());
    // The point is well inside the field, and with no text there is no letter that could cover it.
    EXPECT_EQ(p->at(100, 20), 0x405060u);
}

TEST(LineEdit, AttachesToAnEditThatExistsAndLetsItGo)
{
    Journal journal;
    RecordingWidget window("W", journal, nullptr, {100, 100, 400, 300});
    // Made with the plain system call, so the framework has no part in it until attachEdit.
    HWND field = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 24, window.winId(), nullptr,
                                 nullptr, nullptr);
    // Kept from before the attachment, to be compared once the object is gone.
    const LONG_PTR ownProc = GetWindowLongPtrW(field, GWLP_WNDPROC);
    {
        vLineEdit edit(&window, u"", 0x80000000);
        edit.attachEdit(field);
        EXPECT_EQ(edit.winId(), field);
        Signals got(edit);
        SetFocus(field);
        vtest::pumpWidgets();
        type("ok");
        tap(VK_ESCAPE);
        // From here the signals prove that messages of the foreign control pass through the
        // object: one focus, two letters, one Escape.
        EXPECT_EQ(got["setFocus"], 1);
        EXPECT_EQ(got["textChanged"], 2);
        EXPECT_EQ(got["escapePressed"], 1);
    }
    // The window stays, with its own procedure and no object behind it.
    ASSERT_TRUE(IsWindow(field));
    // The end of the block destroyed the object, which must put the old procedure back. Left in
    // place, the next message would reach an object that no longer exists.
    EXPECT_EQ(GetWindowLongPtrW(field, GWLP_WNDPROC), ownProc);
    EXPECT_EQ(GetWindowLongPtrW(field, GWLP_USERDATA), 0);
    type("!");
    tap(VK_TAB);
    EXPECT_EQ(GetFocus(), field) << "Tab is the control's own again, which ignores it";
    DestroyWindow(field);
}

TEST(LineEdit, GoesWithItsWindow)
{
    FieldScene s(0x40800000, u"x");
    // The handle is taken first, as there is no object left to ask after the reset.
    HWND field = s.edit->winId();
    s.edit.reset();
    EXPECT_FALSE(IsWindow(field));
    EXPECT_TRUE(s.window.isValid());
}
