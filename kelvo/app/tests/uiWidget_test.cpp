/*
 * Checks the root widget of a layout: which panel is active, what it paints and how the layout
 * editor handles the mouse. Commands enter at the widget, which handles panel and key commands
 * itself and tells the objects concerned through activate, deactivate and keydown. Activations
 * build a history with the active panel in front, and putting that panel away falls back on the
 * next one. Probe objects in the tree record what reaches them, so the tests can check order and
 * reach as well as the final state. The painting tests work on a surface in memory, while the
 * editor tests need a visible window and mouse input.
 */
#include "kelvo/app/uiWidget.h"

#include "framework/win/vPixmap.h"
#include "kelvo/app/tests/pixels.h"
#include "kelvo/app/tests/probe.h"
#include "kelvo/app/tests/screenInput.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiPanel.h"
#include "kelvo/app/uiUpdate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using vtest::Probe;

namespace {

// A panel that counts its deletions, so a panel the history deleted as well shows.
class CountedPanel : public Probe {
public:
    CountedPanel(uiObject* parent, const char16_t* attributes, std::vector<std::u16string>* log, int* deleted)
        : Probe(parent, attributes, log), deleted_(deleted)
    {
    }
    ~CountedPanel() override { ++*deleted_; }

private:
    // Belongs to the fixture and is written in the destructor, so it must outlive the panel.
    int* deleted_;
};

// Stands in for the video panel, whose window shows its own rectangle.
class FakeVideo : public Probe {
public:
    using Probe::Probe;
    const char16_t* className() const override { return u"uiVideoCore"; }
    // Answers to the video class name in either case, and otherwise to whatever Probe answers to.
    bool isA(const char16_t* name) const override
    {
        return vcore::str::compareI(name, u"uiVideoCore") == 0 || Probe::isA(name);
    }
};

// Takes the name and the arguments in one string, as in "key 6 113 8".
uiCmd command(const char16_t* text)
{
    return uiCmd(vcore::str(text));
}

// A null object and an object without a name both give "-", so a gap in a list stays visible.
std::u16string nameOf(const uiObject* o)
{
    const char16_t* n = o ? o->attrText(u"name") : nullptr;
    return n ? n : u"-";
}

// Index 0 is the most recently activated panel.
std::vector<std::u16string> historyNames(const uiWidget& w)
{
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < w.history().count(); ++i)
        names.push_back(nameOf(w.history()[i]));
    return names;
}

using Names = std::vector<std::u16string>;

// The layout's root: a widget with panels A (holding the nested panel C) and B, and a last
// object that records what reaches the end of the tree.
class PanelHistory : public testing::Test {
protected:
    // The log is emptied after the layout update, so it starts without the entries that building
    // the tree made.
    void SetUp() override
    {
        widget = std::make_unique<uiWidget>(nullptr, u"name=\"root\"");
        a = new CountedPanel(widget.get(), u"name=\"A\" show=\"0\"", &log, &deleted);
        c = new CountedPanel(a, u"name=\"C\"", &log, &deleted);
        b = new CountedPanel(widget.get(), u"name=\"B\"", &log, &deleted);
        tail = new CountedPanel(widget.get(), u"name=\"tail\"", &log, &deleted);
        widget->update(uiUpdate(u"completed"));
        log.clear();
    }
    bool offer(const char16_t* text)
    {
        uiCmd cmd = command(text);
        return widget->command(&cmd);
    }

    // The log and the counter are declared before the widget on purpose: members are destroyed in
    // reverse order, so the panels still have both to write to while the widget deletes them.
    std::vector<std::u16string> log;
    int deleted = 0;
    std::unique_ptr<uiWidget> widget;
    // The tree owns these panels; the pointers are for access only.
    CountedPanel* a = nullptr;
    CountedPanel* b = nullptr;
    CountedPanel* c = nullptr;
    CountedPanel* tail = nullptr;
};

} // namespace

// Follows the notices sent while the active object goes from the widget to A and then to C, which
// lies inside A.
TEST_F(PanelHistory, PanelCommandShowsAndActivatesTheNamedObject)
{
    EXPECT_EQ(widget->activePanel(), widget.get()) << "at first the widget shows all its children";

    std::vector<std::u16string> order;
    // Each hook keeps its own copy of the panel pointer but shares one list, so the order across
    // panels is recorded. Other commands are ignored.
    auto note = [&order](CountedPanel* p) {
        p->onCommand = [&order, p](uiCmd& cmd) {
            if (cmd.is(u"activate") || cmd.is(u"deactivate"))
                order.push_back(nameOf(p) + u":" + std::u16string(cmd.getWCStr()));
        };
    };
    for (auto* p : {a, b, c, tail})
        note(p);

    // The name is matched without regard to case, and the command also turns A's show from "0" to
    // "1". The widget was active before but does not enter the history, which holds A alone.
    EXPECT_TRUE(offer(u"panel a"));
    EXPECT_EQ(widget->activePanel(), a);
    EXPECT_EQ(std::u16string(a->attrText(u"show")), u"1");
    EXPECT_EQ(historyNames(*widget), (Names{u"A"}));
    EXPECT_EQ(order, (Names{u"A:deactivate", u"C:deactivate", u"B:deactivate", u"tail:deactivate", u"A:activate",
                            u"C:activate"}))
        << "the first activation puts the widget itself away, which tells every object below";

    order.clear();
    // Putting A away also tells its child C, so C hears deactivate first and activate afterwards.
    // The reverse order would leave C switched off although it is the active panel.
    EXPECT_TRUE(offer(u"panel C"));
    EXPECT_EQ(widget->activePanel(), c);
    EXPECT_EQ(historyNames(*widget), (Names{u"C", u"A"}));
    EXPECT_EQ(order, (Names{u"A:deactivate", u"C:deactivate", u"C:activate"}));

    order.clear();
    widget->activate(c);
    EXPECT_TRUE(order.empty()) << "the active panel is not activated again";
}

// Putting a panel away moves it from the front of the history to the back, and the new front
// becomes active. From C, B, A this gives B, A, C and then A, C, B, so repeated calls go round
// through the panels.
TEST_F(PanelHistory, PuttingTheActivePanelAwayBringsBackTheMostRecentOther)
{
    widget->activate(a);
    widget->activate(b);
    widget->activate(c);
    ASSERT_EQ(historyNames(*widget), (Names{u"C", u"B", u"A"}));

    // A is in the history but not in front, so the call changes neither the active panel nor the
    // order.
    widget->deactivate(a);
    EXPECT_EQ(widget->activePanel(), c) << "only the active panel is put away";
    EXPECT_EQ(historyNames(*widget), (Names{u"C", u"B", u"A"}));

    widget->deactivate(c);
    EXPECT_EQ(widget->activePanel(), b);
    EXPECT_EQ(historyNames(*widget), (Names{u"B", u"A", u"C"}));
    widget->deactivate(b);
    EXPECT_EQ(widget->activePanel(), a);
    EXPECT_EQ(historyNames(*widget), (Names{u"A", u"C", u"B"}));
}

// With one entry in the history the back is also the front, so the panel is chosen again. It still
// hears deactivate before activate, and so goes through a full restart.
TEST_F(PanelHistory, TheOnlyPanelPutAwayComesBackAtOnce)
{
    widget->activate(b);
    std::vector<std::u16string> seen;
    // Set after the first activation, so only the notices caused by deactivate are collected.
    b->onCommand = [&seen](uiCmd& cmd) { seen.emplace_back(cmd.getWCStr()); };
    widget->deactivate(b);
    EXPECT_EQ(widget->activePanel(), b);
    EXPECT_EQ(seen, (Names{u"deactivate", u"activate"}));
}

// The result is false although the command is stopped: a caller cannot tell from it whether other
// objects saw the command.
TEST_F(PanelHistory, UnknownPanelNameGoesNoFurther)
{
    bool reachedTail = false;
    // The flag keeps a hit, so a later command of another name cannot clear it.
    tail->onCommand = [&reachedTail](uiCmd& cmd) { reachedTail = reachedTail || cmd.is(u"panel"); };
    EXPECT_FALSE(offer(u"panel nothing"));
    EXPECT_FALSE(reachedTail);
    EXPECT_EQ(widget->activePanel(), widget.get());
}

// The objects below the widget come in the order A, C, B, tail, so the last one is tail. A panel
// command without a name therefore still switches panels.
TEST_F(PanelHistory, EmptyPanelNameActivatesTheLastObjectInPreOrder)
{
    EXPECT_TRUE(offer(u"panel"));
    EXPECT_EQ(widget->activePanel(), tail);
}

// C is activated twice with B in between, and it also lies inside A, so the history and the tree
// refer to the same panels in several ways. The tree alone owns them: A, B, C and tail make four
// deletions.
TEST_F(PanelHistory, TheTreeDeletesEachPanelOnceWhateverTheHistoryHolds)
{
    widget->activate(a);
    widget->activate(c);
    widget->activate(b);
    widget->activate(c);
    widget.reset();
    EXPECT_EQ(deleted, 4);
}

// Key code 113 is F2, so the press reaches the panel as keydown with the key's name, then the 8
// unchanged and two empty arguments. The release, which differs in its first number, yields no
// keydown. Both calls return false, and the inactive panel sees neither form.
TEST(WidgetKeys, KeyCommandBecomesKeydownForTheActivePanelAndGoesNoFurther)
{
    uiWidget widget(nullptr, u"");
    auto* panel = new Probe(&widget, u"name=\"P\"");
    auto* other = new Probe(&widget, u"name=\"other\"");
    widget.activate(panel);
    std::vector<std::vector<std::u16string>> keys;
    panel->onCommand = [&keys](uiCmd& cmd) {
        // Activation and other commands pass through the same hook and must not count as keys.
        if (!cmd.is(u"keydown"))
            return;
        std::vector<std::u16string> args;
        for (uint32_t i = 0; i < cmd.argCount(); ++i)
            args.emplace_back(cmd.arg(i).getWCStr());
        keys.push_back(args);
    };
    bool otherSaw = false;
    other->onCommand = [&otherSaw](uiCmd& cmd) { otherSaw = otherSaw || cmd.is(u"keydown") || cmd.is(u"key"); };

    uiCmd press = command(u"key 6 113 8");
    EXPECT_FALSE(widget.command(&press));
    uiCmd release = command(u"key 7 113 8");
    EXPECT_FALSE(widget.command(&release));
    EXPECT_EQ(keys, (std::vector<std::vector<std::u16string>>{{u"F2", u"8", u"", u""}}));
    EXPECT_FALSE(otherSaw);
}

// The widget's picture is the active panel's; the video's rectangle is left to the video window.
class WidgetPainting : public testing::Test {
protected:
    // The size is set before the update, so both panels are laid out to the full 500 x 400. The
    // video has no attributes yet and so takes no part in the first painting test.
    void SetUp() override
    {
        widget = std::make_unique<uiWidget>(nullptr, u"");
        first = new uiPanel(widget.get(), u"name=\"first\" width=\"1\" height=\"1\" color=\"0x00FF00\"");
        second = new uiPanel(widget.get(), u"name=\"second\" show=\"0\" width=\"1\" height=\"1\" color=\"0x0000FF\"");
        video = new FakeVideo(widget.get(), u"");
        widget->resize(kWidth, kHeight);
        widget->update(uiUpdate(u"completed"));
    }
    // What the widget paints onto a surface that was magenta before.
    vwin::vPixmap painted()
    {
        vwin::vPixmap surface(kWidth, kHeight);
        // The fill colour is that of no panel, so what the widget leaves out can be told from what
        // it paints.
        surface.fill(kUntouched);
        widget->paintEvent(surface);
        return surface;
    }

    static constexpr int kWidth = 500;
    static constexpr int kHeight = 400;
    static constexpr uint32_t kUntouched = 0xFF00FF;
    std::unique_ptr<uiWidget> widget;
    uiPanel* first = nullptr;
    uiPanel* second = nullptr;
    FakeVideo* video = nullptr;
};

// Before the first panel command the widget itself is active. The second panel has show "0" then,
// so the centre is green.
TEST_F(WidgetPainting, OnlyTheActivePanelIsPainted)
{
    EXPECT_EQ(vtest::rgbAt(painted(), 250, 200), 0x00FF00u) << "at first every visible child";
    uiCmd show = command(u"panel second");
    ASSERT_TRUE(widget->command(&show));
    EXPECT_EQ(vtest::rgbAt(painted(), 250, 200), 0x0000FFu);
    uiCmd back = command(u"panel first");
    ASSERT_TRUE(widget->command(&back));
    EXPECT_EQ(vtest::rgbAt(painted(), 250, 200), 0x00FF00u)
        << "the second panel stays marked shown, but only the active one is painted";
}

TEST_F(WidgetPainting, TheVideoRectangleIsLeftOut)
{
    struct Row {
        const char* name;
        const char16_t* attributes;
        RECT untouched; // empty: all painted
    };
    // The video's rectangle is cut to the 500 x 400 surface. On the right and bottom, 400 + 320
    // and 300 + 240 end at 500 and 400; on the left and top, -20 + 120 and -10 + 60 leave 100 x 50
    // pixels from the corner. A rectangle without extent leaves nothing out.
    const Row rows[] = {
        {"no video shown", u"uishow=\"0\" uix=\"100\" uiy=\"50\" uiwidth=\"320\" uiheight=\"240\"", {0, 0, 0, 0}},
        {"inside", u"uishow=\"1\" uix=\"100\" uiy=\"50\" uiwidth=\"320\" uiheight=\"240\"", {100, 50, 420, 290}},
        {"over the right and bottom edges", u"uishow=\"1\" uix=\"400\" uiy=\"300\" uiwidth=\"320\" uiheight=\"240\"",
         {400, 300, 500, 400}},
        {"over the left and top edges", u"uishow=\"1\" uix=\"-20\" uiy=\"-10\" uiwidth=\"120\" uiheight=\"60\"",
         {0, 0, 100, 50}},
        {"without extent", u"uishow=\"1\" uix=\"100\" uiy=\"50\" uiwidth=\"0\" uiheight=\"0\"", {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row sets all five attributes, so no value of the row before remains in effect.
        video->parseAttributes(row.attributes);
        const vwin::vPixmap p = painted();
        const vwin::vRect all(0, 0, kWidth, kHeight);
        // The box around the pixels that kept the fill colour; it is all zeros when there are
        // none.
        const vwin::vRect untouched = vtest::inkBox(p, all, [](uint32_t c) { return c == kUntouched; });
        EXPECT_EQ(untouched.left, row.untouched.left);
        EXPECT_EQ(untouched.top, row.untouched.top);
        EXPECT_EQ(untouched.right, row.untouched.right);
        EXPECT_EQ(untouched.bottom, row.untouched.bottom);
        // Confirms that green really was drawn around the gap.
        const vwin::vRect painted = vtest::inkBox(p, all, [](uint32_t c) { return c == 0x00FF00; });
        EXPECT_FALSE(painted.empty());
    }
}

// A shown widget on the screen, in editor mode, with an object in the middle of its panel.
class LayoutEditor : public testing::Test {
protected:
    // The geometry precedes the update so that the object is laid out against 400 x 300. The wait
    // at the end matters because the mouse input is aimed at the window's place on the screen.
    void SetUp() override
    {
        widget = std::make_unique<uiWidget>(nullptr, u"editor=\"1\"");
        panel = new uiPanel(widget.get(), u"name=\"panel\" width=\"1\" height=\"1\" color=\"0x202020\"");
        object = new Probe(panel, u"name=\"object\" x=\"0.25\" y=\"0.25\" width=\"0.5\" height=\"0.5\"");
        widget->setGeometry(100, 100, 400, 300);
        widget->show();
        widget->connectFunc(u"picked", &LayoutEditor::onPicked);
        // The pointer is static and would otherwise carry the pick of an earlier test into this
        // one.
        picked = nullptr;
        widget->update(uiUpdate(u"completed"));
        ASSERT_TRUE(vtest::pumpScreenUntil([&] { return IsWindowVisible(widget->winId()) != FALSE; }));
    }
    // Takes both points in the widget's client coordinates and converts them for the simulated
    // mouse. The editor works with the right button.
    void drag(POINT from, POINT to)
    {
        const HWND w = widget->winId();
        vtest::press(vtest::onScreen(w, from.x, from.y), platform::inbound::MouseButton::Right);
        vtest::moveTo(vtest::onScreen(w, to.x, to.y));
        vtest::release(vtest::onScreen(w, to.x, to.y), platform::inbound::MouseButton::Right);
    }
    // Static because it is passed as a plain function pointer, which has no fixture object to
    // write to; the result is static for the same reason.
    static void onPicked(uiObject* o) { picked = o; }

    static inline uiObject* picked = nullptr;
    std::unique_ptr<uiWidget> widget;
    uiPanel* panel = nullptr;
    Probe* object = nullptr;
};

TEST_F(LayoutEditor, DragNearTheBottomRightCornerResizes)
{
    // The object's box is (100, 75) to (300, 225), its rectangle one pixel more.
    drag({296, 221}, {316, 231});
    EXPECT_EQ(picked, object);
    EXPECT_NEAR(object->findAttr(u"width")->value.getF(), (301 + 20 - 100) / 400.0, 0.00001);
    EXPECT_NEAR(object->findAttr(u"height")->value.getF(), (226 + 10 - 75) / 300.0, 0.00001);
    EXPECT_NEAR(object->findAttr(u"x")->value.getF(), 0.25, 0.00001) << "a resize keeps the place";
    // The object itself is told of the pick too, not just the connected function.
    EXPECT_NE(std::count(object->notes.begin(), object->notes.end(), u"picked"), 0);
}

TEST_F(LayoutEditor, DragElsewhereMoves)
{
    // The press is 50 and 25 pixels from the object's top left corner. The movement of (40, 30) is
    // added to that corner, so the object keeps its distance from the pointer: 140 / 400 and 105 /
    // 300 are both 0.35.
    drag({150, 100}, {190, 130});
    EXPECT_EQ(picked, object);
    EXPECT_NEAR(object->findAttr(u"x")->value.getF(), (100 + 40) / 400.0, 0.00001);
    EXPECT_NEAR(object->findAttr(u"y")->value.getF(), (75 + 30) / 300.0, 0.00001);
    EXPECT_NEAR(object->findAttr(u"width")->value.getF(), 0.5, 0.00001) << "a move keeps the size";
    EXPECT_NEAR(object->x, 140, 0.01) << "the object is laid out at its new place";
}

TEST_F(LayoutEditor, LeftButtonGoesToThePanelInstead)
{
    // Emptied first, so that an entry found afterwards comes from this click.
    object->mice.clear();
    const HWND w = widget->winId();
    vtest::click(vtest::onScreen(w, 150, 100));
    EXPECT_EQ(picked, nullptr);
    ASSERT_FALSE(object->mice.empty());
    EXPECT_NEAR(object->findAttr(u"x")->value.getF(), 0.25, 0.00001);
}
