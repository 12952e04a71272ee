/*
 * Drives a row of thirteen judge cells through the command tree and through the mouse, then checks
 * its states, its clicks and its pixels. A recording root is the parent of the display: commands
 * are offered at the root and read back with state(), while a click comes back as a
 * zav_message_send command that the root's handler joins into one string. Classes are registered
 * once per process, but fonts and tree are built anew for each test, in that order, and taken down
 * in reverse.
 */
#include "kelvo/app/uiJudgesInfo.h"

#include "framework/win/vPixmap.h"
#include "kelvo/app/kelvoClasses.h"
#include "kelvo/app/tests/pixels.h"
#include "kelvo/app/tests/probe.h"
#include "kelvo/app/uiClasses.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCommInfo.h"
#include "kelvo/app/uiFonts.h"
#include "kelvo/app/uiUpdate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vtest::Probe;
using vwin::vPixmap;
using vwin::vRect;

namespace {

// A root of 390 x 20 pixels (its rectangle 391 x 21: thirteen columns of 30) filled by the
// judges' display; the root records what reaches it.
class JudgesInfo : public testing::Test {
protected:
    void SetUp() override
    {
        // The static's initialiser is a comma expression, so the class table and then the UI
        // classes are registered once, however many tests construct the fixture.
        static const bool registered = (kelvoUseClassTable(), uiRegisterClasses(), true);
        (void)registered;
        uiInitFonts(u"Arial", 80, 75, 100);
        root = std::make_unique<Probe>(nullptr, u"x=\"0\" y=\"0\" width=\"390\" height=\"20\"");
        root->answersMouse = false;
        // Three arguments become one string with bars between them, so a click on judge 7 is
        // recorded as expert|0|YH7 and can be compared in one step.
        root->onCommand = [this](uiCmd& c) {
            if (c.is(u"zav_message_send"))
                sent.push_back(std::u16string(c.arg(0).getWCStr()) + u"|" + c.arg(1).getWCStr() + u"|" +
                               c.arg(2).getWCStr());
        };
        // The registry hands back a general object; the cast gives null when the name maps to
        // another class, and the assertion below then ends the setup before the pointer is used.
        display = dynamic_cast<uiJudgesInfo*>(
            uiCreateObject(u"uiJudgesInfo", root.get(), u"x=\"0\" y=\"0\" width=\"1\" height=\"1\" type=\"any\""));
        ASSERT_NE(display, nullptr);
        root->update(uiUpdate(u"completed"));
    }
    void TearDown() override
    {
        // The objects go first, while the fonts they may still refer to exist.
        root.reset();
        uiDoneFonts();
    }

    void offer(const char16_t* text)
    {
        // The whole line goes in as one vcore::str, which uiCmd splits into words: "zav_message F
        // 3 1" becomes the command zav_message with the arguments F, 3 and 1.
        uiCmd cmd{vcore::str(text)};
        root->command(&cmd);
    }

    std::vector<int> states() const
    {
        // Judges are numbered from 1, so element i - 1 of the result belongs to judge i.
        std::vector<int> out;
        for (int i = 1; i <= uiJudgesInfo::judges; ++i)
            out.push_back(display->state(i));
        return out;
    }

    std::unique_ptr<Probe> root;
    uiJudgesInfo* display = nullptr;
    std::vector<std::u16string> sent;
};

} // namespace

TEST_F(JudgesInfo, RegistryRowsMakeTheStatusDisplays)
{
    EXPECT_TRUE(display->isA(u"UIJUDGESINFO"));
    EXPECT_TRUE(display->isA(u"uiObject"));
    EXPECT_FALSE(display->isA(u"uiCommInfo"));
    // Without a parent no tree holds this object, so the test keeps it in a unique_ptr. The
    // lower-case name also shows that lookup ignores case while className() gives the registered
    // spelling.
    std::unique_ptr<uiObject> comm(uiCreateObject(u"uicomminfo", nullptr, u""));
    ASSERT_NE(comm, nullptr);
    EXPECT_EQ(std::u16string(comm->className()), u"uiCommInfo");
    EXPECT_TRUE(comm->isA(u"UICOMMINFO"));
    EXPECT_TRUE(comm->isA(u"uiobject"));
    EXPECT_FALSE(comm->isA(u"uiJudgesInfo"));
}

TEST_F(JudgesInfo, MessagesSetAndClearTheStates)
{
    struct Row {
        const char16_t* command;
        std::vector<int> states; // judges 1 to 4; the rest stay 0
    };
    // The rows run in order on one display, so each expectation includes what earlier rows left
    // behind: after judge 3 gets 1, the row for judge 1 expects both. Judges 14, 0 and -5 are
    // outside 1 to 13 and change nothing. The arguments F and PC count only in capitals, whereas
    // the argument of info is matched without regard to case.
    const Row table[] = {
        {u"zav_message F 3 1", {0, 0, 1, 0}},
        {u"zav_message F 1 2", {2, 0, 1, 0}},
        {u"zav_message F 4 -1", {2, 0, 1, -1}},
        {u"zav_message F 3 0", {2, 0, 0, -1}},
        {u"zav_message F 3 1", {2, 0, 1, -1}},
        {u"zav_message F 14 1", {2, 0, 1, -1}},
        {u"zav_message F 0 1", {2, 0, 1, -1}},
        {u"zav_message F -5 1", {2, 0, 1, -1}},
        {u"zav_message f 2 1", {2, 0, 1, -1}},
        {u"zav_message pc", {2, 0, 1, -1}},
        {u"info zav_expert_authorize 1", {2, 0, 1, -1}},
        {u"zav_message PC", {0, 0, 0, 0}},
        {u"zav_message F 2 1", {0, 1, 0, 0}},
        {u"info ZAV_PARTICIPANT", {0, 0, 0, 0}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(std::string(row.command, row.command + std::char_traits<char16_t>::length(row.command)));
        offer(row.command);
        std::vector<int> expected = row.states;
        // Padding to the full thirteen makes the comparison also catch a change in a judge the row
        // does not list.
        expected.resize(uiJudgesInfo::judges, 0);
        EXPECT_EQ(states(), expected);
    }
}

TEST_F(JudgesInfo, NeverConsumesACommand)
{
    std::vector<std::u16string> seen;
    // This probe is added after the display and is therefore asked later; it sees a command only
    // if the display answered false.
    new Probe(root.get(), u"name=\"behind\"", &seen);
    offer(u"zav_message F 3 1");
    offer(u"zav_message PC");
    offer(u"info zav_participant");
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(JudgesInfo, ClickSendsTheJudgesHurryCode)
{
    struct Row {
        const char* name;
        float fx;
        std::vector<std::u16string> sent;
    };
    // The cell is the fraction times 13, rounded down: 0.5 gives 6.5 and so judge 7, 0.999 gives
    // 12.987 and so judge 13. At 1.0 the result would be judge 14. At -0.01 it is -0.13, which a
    // bare cast to int would turn into 0 and so into judge 1.
    const Row table[] = {
        {"middle", 0.5f, {u"expert|0|YH7"}},
        {"first cell", 0.01f, {u"expert|0|YH1"}},
        {"last cell", 0.999f, {u"expert|0|YH13"}},
        {"the very right edge is no judge", 1.0f, {}},
        {"left of the row", -0.01f, {}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        sent.clear();
        // The two answers are the same for every row, so they do not tell whether a judge was hit;
        // only the recorded command does.
        EXPECT_FALSE(display->onMouse(row.fx, 0.5f, 2, 1));
        EXPECT_TRUE(display->onMouse(row.fx, 0.5f, 3, 0));
        EXPECT_EQ(sent, row.sent);
    }
    sent.clear();
    EXPECT_TRUE(display->onMouse(0.5f, 0.5f, 3, 0)) << "a release without a press";
    EXPECT_FALSE(display->onMouse(0.5f, 0.5f, 5, 0));
    EXPECT_TRUE(sent.empty());
}

TEST_F(JudgesInfo, ClickThroughTheTree)
{
    // Here x is in pixels of the root: 100 / 30 is 3.33, the fourth cell.
    root->mouse(100, 10, 2, 1);
    root->mouse(100, 10, 3, 0);
    EXPECT_EQ(sent, std::vector<std::u16string>{u"expert|0|YH4"});
}

TEST_F(JudgesInfo, CellsTakeTheirJudgesColours)
{
    offer(u"zav_message F 1 1");
    offer(u"zav_message F 3 2");
    vPixmap target(391, 21);
    // The background has alpha 0, so a pixel the display leaves unpainted cannot pass for one of
    // the opaque fills expected below.
    target.fill(0x00FFFFFF);
    display->paint(target);
    const int font = uiFontIndex(19);
    EXPECT_EQ(target.font(), uiFont(font)) << "the largest font within 0.95 of the height";

    struct Row {
        const char* name;
        uint32_t fill;
        bool yellowText;
    };
    const Row table[] = {
        {"judge 1 green", 0xFF00FF00, false},
        {"judge 2 black", 0xFF000000, true},
        {"judge 3 yellow", 0xFFFFFF00, false},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(table[i].name);
        const int x = 30 * i;
        EXPECT_EQ(target.getColorFlip(x + 2, 2), table[i].fill);
        EXPECT_EQ(vtest::rgbAt(target, x, 10), 0x808080u) << "framed";
        const uint32_t fill = table[i].fill & 0xFFFFFF;
        const bool yellow = table[i].yellowText;
        // One pixel is left out on each side, because the grey frame would otherwise count as ink
        // and widen the box.
        const vRect cell(x + 1, 1, 28, 19);
        const vRect digit = vtest::inkBox(target, cell, [fill, yellow](uint32_t c) {
            if (c == fill)
                return false;
            // Ink is recognised by colour: bright red and green with little blue for yellow
            // digits, little green and blue for dark ones. A half-blended edge such as 0x008000 on
            // a green cell is not counted.
            return yellow ? vtest::red(c) > 0xA0 && vtest::green(c) > 0xA0 && vtest::blue(c) < 0x60
                          : vtest::green(c) < 0x80 && vtest::blue(c) < 0x60;
        });
        ASSERT_FALSE(digit.empty());
        EXPECT_GT(digit.left, x + 5) << "centred";
        EXPECT_LT(digit.right, x + 25) << "centred";
    }
    // Cell 13 starts at 12 * 30 = 360. Its judge got no message, so it shows the fill of state 0.
    EXPECT_EQ(target.getColorFlip(12 * 30 + 2, 2), 0xFF000000u) << "judge 13";
}
