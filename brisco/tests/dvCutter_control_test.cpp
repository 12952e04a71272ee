#include "brisco/dvCutter.h"

#include "brisco/tests/cutterFixture.h"
#include "brisco/vVideo.h"
#include "fenrow/dv/tests/dvTestSamples.h"
#include "framework/win/vLabel.h"
#include "platform/dshow/syntheticDv.h"
#include "platform/user/capture.h"
#include "platform/user/inbound.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using btest::CutterTest;
using btest::text;

namespace {

// The frame of a sent point ("XI01" and the frame): -2 when the message is none of that form.
int64_t frameIn(const std::string& message, const std::string& head)
{
    if (message.rfind(head, 0) != 0)
        return -2;
    return std::stoll(message.substr(head.size()));
}

// A record of the cutter's .dv recording begins with the frame's size and time.
constexpr size_t kRecordHeader = 8;

const char16_t* const kEditRow[] = {u"INS ELEM", u"DEL ELEM", u"SPLIT ELEM", u"COPY ELEM"};
const char16_t* const kPlayRow[] = {u"TRIM IN", u"TRIM OUT", u"PAUSE", u"SLOW PLAY", u"PLAY", u"SLOW REV", u"REV", u"LIVE"};

} // namespace

// Each state as the operator reaches it: the state label, which buttons show and which of the
// two recording buttons takes a click.
TEST_F(CutterTest, FourStatesShowTheirLabelAndButtons)
{
    struct Row {
        const char* name;
        std::function<void(CutterTest&)> reach;
        int state;
        const char* label;
        uint32_t color;
        bool startEnabled;
        bool markRow;
        bool undo;
        bool editRow;
        bool playRow;
    };
    const Row rows[] = {
        {"0 live", [](CutterTest&) {}, 0, "LIVE", 0x8080FF, true, false, false, false, false},
        {"1 recording", [](CutterTest& t) { t.record(5); }, 1, "RECORDING", 0xFF0000, false, true, false, false, false},
        {"1 recording, a mark set",
         [](CutterTest& t) { t.click(u"RECORD"); }, 1, "RECORDING", 0xFF0000, false, true, true, false, false},
        {"2 stopped",
         [](CutterTest& t) {
             t.click(u"RECORD");
             t.stop();
         },
         2, "LIVE", 0x8080FF, true, false, false, true, false},
        {"3 playback: element 1 chosen", [](CutterTest& t) { t.clickElement(1); }, 3, "PLAYBACK", 0x8080FF, true, false,
         false, true, true},
        {"2 again by LIVE", [](CutterTest& t) { t.click(u"LIVE"); }, 2, "LIVE", 0x8080FF, true, false, false, true, false},
    };
    start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.reach(*this);
        vtest::pump();
        EXPECT_EQ(cutter->state(), row.state);
        EXPECT_EQ(text(cutter->stateLabel()->text()), row.label);
        EXPECT_EQ(cutter->stateLabel()->textColor(), row.color);
        EXPECT_EQ(button(u"START RECORDING").isEnabled(), row.startEnabled);
        EXPECT_EQ(button(u"STOP RECORDING").isEnabled(), !row.startEnabled);
        EXPECT_TRUE(cutter->shown(u"START RECORDING"));
        EXPECT_TRUE(cutter->shown(u"STOP RECORDING"));
        EXPECT_EQ(cutter->shown(u"RECORD"), row.markRow);
        EXPECT_EQ(cutter->shown(u"UNDO"), row.undo);
        EXPECT_FALSE(cutter->shown(u"DUPLICATE"));
        for (const char16_t* b : kEditRow)
            EXPECT_EQ(cutter->shown(b), row.editRow) << text(vcore::str(b));
        for (const char16_t* b : kPlayRow)
            EXPECT_EQ(cutter->shown(b), row.playRow) << text(vcore::str(b));
        // The label's colour is on the screen.
        const std::optional<platform::Pixels> p = platform::captureWindow(cutter->stateLabel()->winId());
        ASSERT_TRUE(p);
        bool inked = false;
        for (uint32_t v : p->data)
            inked = inked || (v & 0xFFFFFF) == row.color;
        EXPECT_TRUE(inked);
    }
}

// Four marks, each at the frame the camera had captured: in and out of elements 1 and 2. Undo
// takes the last out point back and leaves element 2 open (END shown in the two-button layout).
TEST_F(CutterTest, MarksSendPointsAtCapturedFramesAndUndoReopens)
{
    start("onesetbutton=0\n");
    EXPECT_EQ(cutter->button(u"RECORD"), nullptr);
    record(5);
    EXPECT_EQ(sent(), (std::vector<std::string>{"XR", "XN25"}));
    const struct {
        const char16_t* press;
        const char* head;
        int counter;
        const char16_t* next;
    } marks[] = {
        {u"START", "XI01", 1, u"END"},
        {u"END", "XO01", 2, u"START"},
        {u"START", "XI02", 3, u"END"},
        {u"END", "XO02", 4, u"START"},
    };
    int64_t last = -1;
    for (const auto& m : marks) {
        SCOPED_TRACE(m.head);
        const size_t before = sent().size();
        const uint64_t low = dvReplay_lastFrame();
        click(m.press);
        const uint64_t high = dvReplay_lastFrame();
        const std::vector<std::string> now = sentSince(before);
        ASSERT_EQ(now.size(), 1u);
        const int64_t f = frameIn(now[0], m.head);
        EXPECT_GE(f, static_cast<int64_t>(low));
        EXPECT_LE(f, static_cast<int64_t>(high));
        EXPECT_GE(f, last);
        last = f;
        EXPECT_EQ(cutter->counter(), m.counter);
        EXPECT_TRUE(cutter->shown(m.next));
        EXPECT_TRUE(cutter->shown(u"UNDO"));
        ASSERT_TRUE(vtest::pumpUntil([&] { return dvReplay_lastFrame() > high; }));
    }
    EXPECT_TRUE(cutter->shown(u"DUPLICATE"));
    EXPECT_EQ(element(2).out(), last);

    const size_t before = sent().size();
    click(u"UNDO");
    EXPECT_EQ(sentSince(before), (std::vector<std::string>{"XO02-1"}));
    EXPECT_EQ(cutter->counter(), 3);
    EXPECT_EQ(element(2).out(), -1);
    EXPECT_TRUE(cutter->shown(u"END"));
    EXPECT_FALSE(cutter->shown(u"START"));
    EXPECT_FALSE(cutter->shown(u"DUPLICATE"));
}

// DUPLICATE copies the last element into the next; STOP with an element open closes it first.
TEST_F(CutterTest, DuplicateAndStopWithAnOpenElement)
{
    start();
    record(5);
    click(u"RECORD");
    click(u"RECORD");
    ASSERT_TRUE(cutter->shown(u"DUPLICATE"));
    size_t before = sent().size();
    click(u"DUPLICATE");
    const std::vector<std::string> dup = sentSince(before);
    ASSERT_EQ(dup.size(), 2u);
    EXPECT_EQ(frameIn(dup[0], "XI02"), element(1).in());
    EXPECT_EQ(frameIn(dup[1], "XO02"), element(1).out());
    EXPECT_EQ(cutter->counter(), 4);
    EXPECT_FALSE(cutter->shown(u"DUPLICATE"));

    click(u"RECORD");
    EXPECT_EQ(cutter->counter(), 5);
    before = sent().size();
    clickAnswered(u"STOP RECORDING", 'Y');
    const std::vector<std::string> end = sentSince(before);
    ASSERT_EQ(end.size(), 2u);
    EXPECT_GE(frameIn(end[0], "XO03"), element(3).in());
    EXPECT_EQ(end[1], "XS");
    EXPECT_EQ(cutter->state(), 2);
    EXPECT_GT(cutter->elements().length(), 0u);

    // A stop answered no changes nothing, and shows in the log.
    cutter.reset();
    const std::vector<std::string> log = btest::LinkTest::logEvents();
    EXPECT_NE(std::find(log.begin(), log.end(), "action - REC STOP confirmed"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "action - REC termination"), log.end());
}

// Edits of a stopped recording at the played frame: a double click inside element 20 chooses it,
// a split in the middle of element 2, trims that would cross the other point do nothing.
TEST_F(CutterTest, TimeLineSplitAndTrims)
{
    start();
    record(60);
    stop();
    elem_combo& list = cutter->elements();
    const uint64_t length = list.length();
    ASSERT_GE(length, 50u);
    // Points as the expert station would relay them: elements 1 to 3, and 20 over them all.
    for (const char* m : {"XI010", "XO0110", "XI0220", "XO0240", "XI0310", "XO0320", "XI200", "XO2050"})
        cutter->link().dispatch(vcore::str(m), expertLink::origin::expert);

    // A double click at frame 45, inside element 20 alone.
    const int w = list.width();
    const int x = static_cast<int>((45 * static_cast<uint64_t>(w) + length - 1) / length);
    const POINT at = vtest::onScreen(list.winId(), x, list.height() * 3 / 4);
    using platform::inbound::MouseButton;
    using platform::inbound::Press;
    for (int i = 0; i < 2; ++i) {
        platform::inbound::mouseButton(at.x, at.y, MouseButton::Left, Press::Down);
        platform::inbound::mouseButton(at.x, at.y, MouseButton::Left, Press::Up);
    }
    ASSERT_TRUE(vtest::pumpUntil([&] { return list.current() == 20; })) << "chose " << list.current();
    EXPECT_EQ(cutter->state(), 3);
    EXPECT_FALSE(cutter->live());

    // Split of element 2 (20 to 40) at 30: element 4 is the first free one.
    const auto pausedAt = [&](int element, uint64_t frame) {
        list.select(element);
        cutter->timePoint(static_cast<int64_t>(frame), 0);
        return vtest::pumpUntil([&] { return dvReplay_playedFrame() == frame; });
    };
    ASSERT_TRUE(pausedAt(2, 30));
    size_t before = sent().size();
    cutter->split();
    EXPECT_EQ(sentSince(before), (std::vector<std::string>{"XO0230", "XI0430", "XO0440"}));
    EXPECT_EQ(list.current(), 4);
    EXPECT_EQ(element(2).out(), 30);
    EXPECT_EQ(element(4).in(), 30);
    EXPECT_EQ(element(4).out(), 40);

    // Trim in of element 3 (10 to 20) at 30, beyond its out point; trim out of element 2 (20 to
    // 30) at 5, before its in point: nothing.
    ASSERT_TRUE(pausedAt(2, 30));
    list.select(3);
    before = sent().size();
    cutter->trimIn();
    ASSERT_TRUE(pausedAt(1, 5));
    list.select(2);
    cutter->trimOut();
    EXPECT_TRUE(sentSince(before).empty());

    // Within reach the trim takes the played frame and replays the new element, paused.
    list.select(2);
    cutter->trimIn();
    EXPECT_EQ(sentSince(before), (std::vector<std::string>{"XI025"}));
    EXPECT_EQ(element(2).in(), 5);
    EXPECT_TRUE(dvReplay_paused());
    EXPECT_EQ(text(button(u"PAUSE").caption()), "RESUME");
}

// An element's replay shows that element's frames: paused, the camera's bar code in the video
// window is the recording's played frame plus the camera's count at the start of the recording,
// the same for both elements, and the played frame lies inside the element.
TEST_F(CutterTest, ElementReplayShowsThatElementsFrames)
{
    start();
    record(5);
    click(u"RECORD");
    ASSERT_TRUE(recorded(20));
    click(u"RECORD");
    click(u"RECORD");
    ASSERT_TRUE(recorded(45));
    click(u"RECORD");
    stop();
    const std::string recording = vtest::readFile("rec.dv");
    for (int n : {2, 1}) {
        SCOPED_TRACE(n);
        clickElement(n);
        EXPECT_EQ(cutter->state(), 3);
        // The element's own frames first: the replay before may still be reported a moment.
        ASSERT_TRUE(vtest::pumpUntil([&] {
            const int64_t at = static_cast<int64_t>(dvReplay_playedFrame());
            return dvReplay_playing() && at >= element(n).in() && at <= element(n).out();
        }));
        click(u"PAUSE");
        EXPECT_EQ(text(button(u"PAUSE").caption()), "RESUME");
        // Paused, the picture settles on the played frame: the recording's frame, whose record
        // holds the camera frame whose bar code shows. (A camera that falls behind skips ahead,
        // so camera and recording need not count alike.) The picture reaches the window a pass
        // of the pump after the frame is played, and on a busy machine later still.
        std::optional<uint32_t> shown;
        uint64_t played = 0;
        const bool settled = vtest::pumpUntil([&] {
            played = dvReplay_playedFrame();
            const std::optional<platform::Pixels> p = platform::captureWindow(cutter->video()->winId());
            shown = p ? platform::readDvBarCode(*p) : std::nullopt;
            if (!shown)
                return false;
            const std::vector<uint8_t> camera = platform::syntheticDvFrame(true, *shown);
            const size_t at = static_cast<size_t>(played) * dvtest::kPalRecord + kRecordHeader;
            return at + camera.size() <= recording.size() &&
                   std::memcmp(camera.data(), recording.data() + at, camera.size()) == 0 &&
                   dvReplay_playedFrame() == played;
        });
        EXPECT_TRUE(settled) << "frame " << played << " of " << recording.size() / dvtest::kPalRecord
                             << " recorded frames shown as camera frame "
                             << (shown ? std::to_string(*shown) : "none");
        EXPECT_GE(static_cast<int64_t>(played), element(n).in());
        EXPECT_LE(static_cast<int64_t>(played), element(n).out());
        click(u"PAUSE");
        EXPECT_EQ(text(button(u"PAUSE").caption()), "PAUSE");
    }
}

// A new participant from the expert station: the list forgets everything, names included, the
// recording stops ("XS" with its log line) and the cutter is live again. The same text again,
// or an empty one, changes nothing.
TEST_F(CutterTest, ParticipantChangeClearsTheListAndGoesLive)
{
    start();
    cutter->link().dispatch(vcore::str("PC0101"), expertLink::origin::expert);
    cutter->link().dispatch(vcore::str("E01Axel"), expertLink::origin::expert);
    record(5);
    click(u"RECORD");
    EXPECT_EQ(text(element(1).name()), "Axel");
    const size_t before = sent().size();
    cutter->link().dispatch(vcore::str("PC0102"), expertLink::origin::expert);
    EXPECT_EQ(sentSince(before), (std::vector<std::string>{"XS"}));
    EXPECT_EQ(cutter->state(), 0);
    EXPECT_EQ(cutter->counter(), 0);
    EXPECT_TRUE(cutter->live());
    EXPECT_EQ(text(element(1).name()), "");
    EXPECT_EQ(element(1).in(), -1);
    EXPECT_EQ(cutter->elements().current(), 1);
    vtest::pump();
    EXPECT_FALSE(cutter->shown(u"RECORD"));
    for (const char* same : {"PC0102", "PC"})
        cutter->link().dispatch(vcore::str(same), expertLink::origin::expert);
    EXPECT_EQ(sentSince(before).size(), 1u);
    const std::vector<std::string> log = btest::LinkTest::logEvents();
    EXPECT_NE(std::find(log.begin(), log.end(), "action - REC termination"), log.end());
}
