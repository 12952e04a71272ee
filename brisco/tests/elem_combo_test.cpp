/*
 * Tests the element list as a whole: the time line it paints, the shifting of points between its
 * buttons, its preparing state, and its answers to the mouse and to posted play records. Most
 * tests set points or a length through the fixture, act on the list, and then compare either
 * captured strip pixels or the lines SignalLog wrote, in order. Setting points and selecting from
 * code add no lines there, so what is logged comes from the action under test. Preparing starts
 * with prepareRecording() and ends with the next setLength(), which makes the order of these two
 * calls matter.
 */
#include "brisco/elem_combo.h"

#include "brisco/tests/elementList.h"
#include "framework/win/blendColor.h"
#include "platform/user/inbound.h"
#include "platform/user/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using btest::ElementList;
using Lines = std::vector<std::string>;

// Blending works on colours with an alpha byte, while the list's own colours are used here without
// one.
constexpr uint32_t kOpaque = 0xFF000000;

// Drops the alpha byte so that a blended colour can be compared with a captured pixel.
uint32_t rgb(uint32_t c)
{
    return c & 0xFFFFFF;
}

// The strip's rows: the top line and the tick start at h2, the tints one row lower.
struct Strip {
    // The expected tints are computed from the list's own colours: the text colour at alpha 0xA0
    // over the background, and for two overlapping elements the same blend laid over the first
    // result.
    explicit Strip(const elem_combo& list)
        : background(list.background()), text(list.textColor()),
          once(rgb(vwin::blendColor(list.background() | kOpaque, list.textColor() | 0xA0000000))),
          twice(rgb(vwin::blendColor(vwin::blendColor(list.background() | kOpaque, list.textColor() | 0xA0000000),
                                     list.textColor() | 0xA0000000)))
    {
    }
    uint32_t background;
    uint32_t text;
    uint32_t once;
    uint32_t twice;
    // With a strip height of 58, h2 is row 29 and the tint is sampled in row 39, well below the
    // top line.
    static constexpr int h2 = ElementList::kStripHeight / 2;
    static constexpr int line = h2;
    static constexpr int tint = h2 + 10;
};

TEST_F(ElementList, TimeLineDrawsEachElementOnTheRecordedLength)
{
    const Strip s(*list);
    setPoints(1, 250, 500);
    // A frame's column is frame * 801 / length, cut down: 250 gives 200 and 500 gives 400.
    list->setLength(1000);
    platform::Pixels p = strip();
    ASSERT_EQ(p.width, kStripWidth);
    // Columns 202 to 401 tinted, the top line over 201 to 400, the start tick at 200.
    EXPECT_EQ(p.at(201, s.tint), s.background);
    EXPECT_EQ(p.at(202, s.tint), s.once);
    EXPECT_EQ(p.at(401, s.tint), s.once);
    EXPECT_EQ(p.at(402, s.tint), s.background);
    EXPECT_EQ(p.at(200, s.tint), s.text) << "the tick reaches down";
    EXPECT_EQ(p.at(200, s.line), s.text);
    EXPECT_EQ(p.at(201, s.line), s.text);
    EXPECT_EQ(p.at(400, s.line), s.text);
    EXPECT_EQ(p.at(401, s.line), s.background);
    EXPECT_EQ(p.at(199, s.line), s.background);
    EXPECT_EQ(p.at(300, s.h2 - 1), s.background) << "the upper half holds only texts";

    // An element without an out point: only its tick. A second one overlapping the first tints
    // the shared columns twice.
    setPoints(2, 700, -1);
    setPoints(3, 400, 600);
    // Frame 700 falls in column 560. Element 3 runs from column 320 to 480, so its tint covers 322
    // to 481 and shares 322 to 401 with element 1.
    p = strip();
    EXPECT_EQ(p.at(560, s.tint), s.text);
    EXPECT_EQ(p.at(561, s.tint), s.background);
    EXPECT_EQ(p.at(561, s.line), s.background);
    EXPECT_EQ(p.at(321, s.tint), s.once);
    EXPECT_EQ(p.at(322, s.tint), s.twice);
    EXPECT_EQ(p.at(401, s.tint), s.twice);
    EXPECT_EQ(p.at(402, s.tint), s.once);
    EXPECT_EQ(p.at(481, s.tint), s.once);
    EXPECT_EQ(p.at(482, s.tint), s.background);
}

TEST_F(ElementList, TimeLineShowsNoElementsWithoutALength)
{
    const Strip s(*list);
    setPoints(1, 250, 500);
    struct Row {
        const char* name;
        void (*make)(elem_combo&);
    } rows[] = {
        {"no length", [](elem_combo& l) { l.setLength(0); }},
        {"preparing a recording", [](elem_combo& l) { l.setLength(1000); l.prepareRecording(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.make(*list);
        // Preparing has cleared the points, so they are set again. The strip must then stay empty
        // for want of a length, not for want of points.
        setPoints(1, 250, 500);
        const platform::Pixels p = strip();
        EXPECT_EQ(p.at(200, s.line), s.background);
        EXPECT_EQ(p.at(300, s.tint), s.background);
    }
}

TEST_F(ElementList, PositionTextShowsTheRecordedLength)
{
    list->setLength(1512);
    // The strip is ticked before each reading, here and after the change of frame rate.
    strip();
    EXPECT_EQ(list->positionText(), u"   1:00,4 ");
    list->setFrameRate(30);
    strip();
    EXPECT_EQ(list->positionText(), u"   0:50,4 ");
}

TEST_F(ElementList, InsertMovesTheFollowingElementsAndReportsEveryMovedPoint)
{
    for (int n = 1; n <= 5; ++n)
        setPoints(n, n * 100, n * 100 + 50);

    list->select(3);
    EXPECT_TRUE(list->insertElement(1000, 1100));
    // The move runs from the bottom up, so that each element's points are passed on before they
    // are overwritten. Elements 7 to 20 take over unset points while unset themselves, and a point
    // that doesn't change sends no signal.
    EXPECT_EQ(signals.lines, (Lines{"changeIn 6 500", "changeOut 6 550", "changeIn 5 400", "changeOut 5 450",
                                    "changeIn 4 300", "changeOut 4 350", "changeIn 3 1000", "changeOut 3 1100"}));
    EXPECT_EQ(button(3).in(), 1000);
    EXPECT_EQ(button(4).in(), 300);
    EXPECT_EQ(button(2).in(), 200) << "the elements before the current one stay";

    signals.lines.clear();
    list->select(0);
    EXPECT_FALSE(list->insertElement(7, 8));
    // The first call left 100, 200, 1000, 300, 400 and 500 as the in points of elements 1 to 6;
    // each now moves one place down.
    EXPECT_EQ(signals.lines, (Lines{"changeIn 7 500", "changeOut 7 550", "changeIn 6 400", "changeOut 6 450",
                                    "changeIn 5 300", "changeOut 5 350", "changeIn 4 1000", "changeOut 4 1100",
                                    "changeIn 3 200", "changeOut 3 250", "changeIn 2 100", "changeOut 2 150"}))
        << "without a current element the first keeps its points and the new ones go nowhere";
    EXPECT_EQ(button(1).in(), 100);
}

TEST_F(ElementList, InsertAtTheTopPushesTheLastElementOut)
{
    for (int n = 1; n <= 20; ++n)
        setPoints(n, n * 10, n * 10 + 5);
    list->select(3);
    list->insertElement(1, 2);
    // 17 elements move and one takes the new points, which makes 18 * 2 signals.
    ASSERT_EQ(signals.lines.size(), 36u) << "elements 4 to 20 and 3, two points each";
    EXPECT_EQ(signals.lines.front(), "changeIn 20 190");
    EXPECT_EQ(button(20).out(), 195) << "element 20's own points are gone";
}

TEST_F(ElementList, DeleteMovesTheFollowingElementsUpAndClearsTheLast)
{
    for (int n = 1; n <= 5; ++n)
        setPoints(n, n * 100, n * 100 + 50);
    setPoints(20, 2000, 2050);

    list->select(3);
    EXPECT_TRUE(list->deleteElement());
    // Here the move runs from the top down. Element 5 takes the unset points of element 6, the gap
    // from 6 to 18 stays silent, and 19 takes the points of 20 before 20 is cleared.
    EXPECT_EQ(signals.lines, (Lines{"changeIn 3 400", "changeOut 3 450", "changeIn 4 500", "changeOut 4 550",
                                    "changeIn 5 -1", "changeOut 5 -1", "changeIn 19 2000", "changeOut 19 2050",
                                    "changeIn 20 -1", "changeOut 20 -1"}));

    signals.lines.clear();
    list->select(0);
    setPoints(20, 7, 9);
    EXPECT_FALSE(list->deleteElement());
    EXPECT_EQ(signals.lines, (Lines{"changeIn 20 -1", "changeOut 20 -1"})) << "without a current element only the last goes";
    EXPECT_EQ(button(1).in(), 100);
}

TEST_F(ElementList, RecordingStartKeepsNamesAndClearingForgetsThem)
{
    setPoints(4, 10, 20);
    button(4).setName(u"CCoSp4");
    list->select(4);
    list->setLength(900);

    // Element 4 was current and the length was 900; preparing puts both back, to element 1 and to
    // 0.
    list->prepareRecording();
    EXPECT_EQ(button(4).in(), -1);
    EXPECT_EQ(button(4).outText(), u"");
    EXPECT_EQ(button(4).name(), u"CCoSp4");
    EXPECT_EQ(list->current(), 1);
    EXPECT_EQ(list->length(), 0u);
    EXPECT_TRUE(list->preparing());
    list->setLength(300);
    EXPECT_FALSE(list->preparing());

    setPoints(4, 10, 20);
    list->clearAll();
    EXPECT_EQ(button(4).name(), u"");
    EXPECT_EQ(button(4).in(), -1);
    EXPECT_EQ(list->current(), 1);
    EXPECT_EQ(list->length(), 0u);
}

TEST_F(ElementList, FirstFreeAndCurrent)
{
    EXPECT_EQ(list->current(), 0);
    EXPECT_EQ(list->firstFree(), 1);
    for (int n = 1; n <= 20; ++n)
        setPoints(n, n, n + 1);
    EXPECT_EQ(list->firstFree(), 0);
    // Only the in point is taken away. The out point stays at 10, and yet the element counts as
    // free.
    button(9).setIn(-1);
    EXPECT_EQ(list->firstFree(), 9);
    list->select(12);
    EXPECT_EQ(list->current(), 12);
    EXPECT_EQ(list->item(0), nullptr);
    EXPECT_EQ(list->item(21), nullptr);
}

TEST_F(ElementList, PressesDoubleClicksAndMovesOnTheStrip)
{
    list->setLength(1000);
    // Column x of 801 is frame x * 1000 / 801; each row presses apart from the others, so that
    // no two presses make a double click.
    struct Row {
        const char* name;
        int x;
        UINT modifier; // 0 for none
        Lines expected;
    } rows[] = {
        {"plain", 100, 0, {"onPoint 124 0"}},
        {"Shift", 300, VK_SHIFT, {"onPoint 374 4"}},
        {"Ctrl", 500, VK_CONTROL, {"onPoint 624 8"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        signals.lines.clear();
        if (row.modifier)
            vtest::keyDown(row.modifier);
        vtest::click(vtest::onScreen(list->winId(), row.x, 40));
        if (row.modifier)
            vtest::keyUp(row.modifier);
        EXPECT_EQ(signals.lines, row.expected);
    }

    signals.lines.clear();
    const POINT at = vtest::onScreen(list->winId(), 700, 40);
    vtest::doubleClick(at);
    // The double click reports the same flag as a press with Ctrl, so a slot can't tell the two
    // apart by it.
    EXPECT_EQ(signals.lines, (Lines{"onPoint 873 0", "onPoint 873 8"})) << "a press, then the double click";

    signals.lines.clear();
    // Column 701 is frame 875, which is 35.0 seconds at 25 frames a second.
    platform::inbound::mouseMove(at.x + 1, at.y);
    vtest::pump();
    EXPECT_EQ(list->pointerText(), u" 0:35,0 ");
    EXPECT_TRUE(signals.lines.empty()) << "a move signals nothing";
    platform::inbound::mouseMove(at.x, at.y - 100); // onto the panel above the strip
    vtest::pump();
    EXPECT_EQ(list->pointerText(), u"");
}

TEST_F(ElementList, FramesBeyondThirtyTwoBitsReachOnPointWhole)
{
    const uint64_t length = uint64_t{1} << 40;
    list->setLength(length);
    vtest::click(vtest::onScreen(list->winId(), 400, 40));
    // The result, 549069477041, needs more than 32 bits, so it arrives whole only if both halves
    // of the signal's frame are right. The product 400 * 2^40 still fits in 64 bits.
    const uint64_t f = 400 * length / kStripWidth;
    EXPECT_EQ(signals.lines, (Lines{"onPoint " + std::to_string(f) + " 0"}));
}

TEST_F(ElementList, NothingWhilePreparing)
{
    list->setLength(1000);
    // This has to follow setLength(), which would end the preparing state again.
    list->prepareRecording();
    const POINT at = vtest::onScreen(list->winId(), 400, 40);
    vtest::doubleClick(at);
    platform::inbound::mouseMove(at.x + 1, at.y);
    vtest::click(vtest::onScreen(button(5).winId(), 10, 10));
    EXPECT_TRUE(signals.lines.empty());
    EXPECT_EQ(list->pointerText(), u"");
    // Element 1 is current because preparing chose it; the click on button 5 didn't change that.
    EXPECT_EQ(list->current(), 1);
}

TEST_F(ElementList, ChoosingAButtonMakesItCurrent)
{
    vtest::click(vtest::onScreen(button(5).winId(), 10, 10));
    EXPECT_EQ(signals.lines, (Lines{"onElement 5"}));
    EXPECT_EQ(list->current(), 5);
    EXPECT_TRUE(button(5).selected());
    vtest::click(vtest::onScreen(button(17).winId(), 10, 10), platform::inbound::MouseButton::Right);
    EXPECT_EQ(list->current(), 5) << "only the left button chooses";
}

} // namespace

// The DV library's pump fills the list's record in place and posts WM_USER + 1 to its window;
// here a thread does the same, one post a pass, each pass waiting until the list took the last.
TEST_F(ElementList, RecordsPostedAsThePumpDoesSetTheLengthAndPositionText)
{
    struct Pass {
        const char* name;
        play_info record;
        uint64_t length;   // the list's length after the pass
        uint64_t played;   // its play position
        const char16_t* position;
    };
    // Each pass plays a different frame from the one before, as the wait below ends on that frame.
    // While recording, the length trails by a pass: the second record is at 1511 but the length
    // becomes 1500, or 1:00,0.
    const Pass passes[] = {
        {"recording: one behind the position before", {1499, 0, 0, 1500, false, true}, 1, 1499, u"   0:00,0 "},
        {"recording on", {1511, 0, 0, 1512, false, true}, 1500, 1511, u"   1:00,0 "},
        {"stopped: the length stays", {1600, 0, 0, 1700, false, false}, 1500, 1600, u"   1:00,0 "},
        {"a range replay shows the played frame", {375, 250, 500, 1700, true, false}, 1500, 375, u"   0:15,0 "},
        {"back to live", {1700, 0, 0, 1700, false, false}, 1500, 1700, u"   1:00,0 "},
    };
    list->setLength(0);
    const HWND window = list->winId();
    play_info* record = list->info();
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        // The record is filled before the post, so the window finds it complete when it handles
        // the message. Joining within the pass keeps the captured references valid.
        std::thread pump([&] {
            *record = pass.record;
            PostMessageW(window, WM_USER + 1, static_cast<WPARAM>(pass.record.playedFrame), reinterpret_cast<LPARAM>(record));
        });
        pump.join();
        ASSERT_TRUE(vtest::waitFor([&] {
            // The message is handled on this thread, so it must be pumped here or the wait would
            // run out.
            vtest::pump();
            return list->played() == pass.record.playedFrame;
        }));
        EXPECT_EQ(list->length(), pass.length);
        strip();
        EXPECT_EQ(list->positionText(), pass.position);
    }
}
