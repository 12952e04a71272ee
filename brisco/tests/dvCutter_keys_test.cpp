#include "brisco/dvCutter.h"

#include "brisco/tests/cutterFixture.h"
#include "platform/user/inbound.h"
#include "tests/support/loopbackPeer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using btest::CutterTest;

namespace {

// A sent message as a row expects it: exact, or with '*' at its end the text before it.
bool matches(const std::string& got, const std::string& want)
{
    if (!want.empty() && want.back() == '*')
        return got.rfind(want.substr(0, want.size() - 1), 0) == 0 && got.size() >= want.size();
    return got == want;
}

} // namespace

// The keyboard over one recording and its editing, each key in the state the rows before left:
// what it sends and the state after it. Questions are answered by the row's key (0: none asked).
TEST_F(CutterTest, KeyboardMapThroughARecording)
{
    struct Row {
        const char* name;
        UINT key;
        bool ctrl;
        UINT answer;
        std::vector<std::string> sends;
        int state;
    };
    const Row rows[] = {
        {"Up while live: nothing", VK_UP, false, 0, {}, 0},
        {"Pause starts a recording", VK_PAUSE, false, 0, {"XR", "XN25"}, 1},
        {"Space marks an in point", VK_SPACE, false, 0, {"XI01*"}, 1},
        {"Down while recording: nothing", VK_DOWN, false, 0, {}, 1},
        {"Left while recording: nothing", VK_LEFT, false, 0, {}, 1},
        {"Space marks the out point", VK_SPACE, false, 0, {"XO01*"}, 1},
        {"D duplicates the element", 'D', false, 0, {"XI02*", "XO02*"}, 1},
        {"Delete undoes the last mark", VK_DELETE, false, 0, {"XO02-1"}, 1},
        {"F12 asks to stop, no: recording on", VK_F12, false, 'N', {}, 1},
        {"Ctrl+Q asks, yes: XS", 'Q', true, 'Y', {"XS"}, 2},
        {"Space stopped: PLAY hidden, nothing", VK_SPACE, false, 0, {}, 2},
        {"F10 replays the current element", VK_F10, false, 0, {}, 3},
        {"F6 pauses", VK_F6, false, 0, {}, 3},
        {"Down: the next element, live", VK_DOWN, false, 0, {}, 2},
        {"Ctrl+C: the current element is the copy source", 'C', true, 0, {}, 2},
        {"F1 asks to insert, cancel: nothing", VK_F1, false, 'C', {}, 2},
        {"F3 asks to delete, yes: element 2 takes element 3's points", VK_F3, false, 'Y', {"XI02-1"}, 2},
        {"F11 without LIVE shown: nothing", VK_F11, false, 0, {}, 2},
        {"Escape asks to exit, no: running", VK_ESCAPE, false, 'N', {}, 2},
    };
    start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = sent().size();
        if (row.answer)
            keyAnswered(row.key, row.answer, row.ctrl);
        else
            key(row.key, row.ctrl);
        if (row.key == VK_PAUSE) {
            ASSERT_TRUE(recorded(3));
        }
        const std::vector<std::string> got = sentSince(before);
        ASSERT_EQ(got.size(), row.sends.size()) << (got.empty() ? "" : got.front());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(matches(got[i], row.sends[i])) << got[i] << " for " << row.sends[i];
        EXPECT_EQ(cutter->state(), row.state);
        if (row.key == 'C') {
            EXPECT_EQ(cutter->copySource(), 2);
        }
        if (row.key == VK_F10) {
            EXPECT_FALSE(cutter->live());
        }
    }
    EXPECT_TRUE(cutter->isVisible());
}

// Alt+F4 is the desktop's close key: it asks the exit question, as the close box does, and TRIM IN
// keeps F4 alone.
TEST_F(CutterTest, AltF4AsksToExit)
{
    start();
    btest::QuestionAnswerer answer('N');
    // Let go of before the question shows, as fingers do.
    for (UINT vk : {VK_MENU, VK_F4})
        platform::inbound::key(vk, platform::inbound::Press::Down);
    for (UINT vk : {VK_F4, VK_MENU})
        platform::inbound::key(vk, platform::inbound::Press::Up);
    vtest::pump();
    EXPECT_TRUE(answer.answered());
    EXPECT_TRUE(cutter->isVisible());
}

// Left and Right step by 1, 5 with Alt or Ctrl, twice that with Shift, during playback only.
TEST_F(CutterTest, ArrowKeysStepThePausedReplay)
{
    start();
    record(60);
    stop();
    cutter->timePoint(30, 0);
    ASSERT_TRUE(vtest::pumpUntil([&] { return dvReplay_playedFrame() == 30; }));
    struct Row {
        const char* name;
        UINT key;
        bool ctrl;
        bool shift;
        bool alt;
        uint64_t to;
    };
    const Row rows[] = {
        {"Right", VK_RIGHT, false, false, false, 31},
        {"Left", VK_LEFT, false, false, false, 30},
        {"Ctrl+Right", VK_RIGHT, true, false, false, 35},
        {"Shift+Left", VK_LEFT, false, true, false, 33},
        {"Alt+Right, a system key", VK_RIGHT, false, false, true, 38},
        {"Alt+Ctrl+Shift+Left: 50 back, held at the start", VK_LEFT, true, true, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        key(row.key, row.ctrl, row.shift, row.alt);
        EXPECT_TRUE(vtest::pumpUntil([&] { return dvReplay_playedFrame() == row.to; })) << dvReplay_playedFrame();
        EXPECT_TRUE(dvReplay_paused());
    }
}

// With START and END, Pause and F12 while an element is open (END shown) start a new recording,
// behind the question whether to overwrite the one that runs.
TEST_F(CutterTest, PauseWithEndShownAsksToOverwrite)
{
    start("onesetbutton=0\n");
    record(3);
    click(u"START");
    ASSERT_TRUE(cutter->shown(u"END"));
    ASSERT_FALSE(cutter->shown(u"START"));
    for (UINT k : {VK_PAUSE, VK_F12}) {
        SCOPED_TRACE(k);
        size_t before = sent().size();
        keyAnswered(k, 'N');
        EXPECT_TRUE(sentSince(before).empty());
        EXPECT_EQ(cutter->counter(), 1);
    }
    const size_t before = sent().size();
    keyAnswered(VK_PAUSE, 'Y');
    EXPECT_EQ(sentSince(before), (std::vector<std::string>{"XR", "XN25"}));
    EXPECT_EQ(cutter->state(), 1);
    EXPECT_EQ(cutter->counter(), 0);
    EXPECT_TRUE(cutter->shown(u"START"));
    EXPECT_FALSE(cutter->shown(u"END"));
    const std::vector<std::string> log = btest::LinkTest::logEvents();
    for (const char* line : {"dialog - confirm overwrite", "action - RECT START canceled", "action - REC START confirmed"})
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
}

// Ctrl+E with an expert station connected asks to disconnect; without one, to reconnect.
TEST_F(CutterTest, CtrlEDisconnectsAndReconnects)
{
    start();
    const uint16_t port = static_cast<uint16_t>(cutter->link().expertPort().port());
    ASSERT_NE(port, 0);
    vtest::LoopbackPeer expert = vtest::LoopbackPeer::tcpClient("127.0.0.1", port);
    ASSERT_TRUE(vtest::pumpUntil([&] { return cutter->link().expertCount() == 1; }));
    ASSERT_TRUE(vtest::pumpUntil([&] { return btest::text(cutter->connectionLabel()->text()) == "connected to 127.0.0.1"; }));
    keyAnswered('E', 'N', true);
    EXPECT_EQ(cutter->link().expertCount(), 1u);
    keyAnswered('E', 'Y', true);
    EXPECT_EQ(cutter->link().expertCount(), 0u);
    EXPECT_TRUE(vtest::pumpUntil([&] { return btest::text(cutter->connectionLabel()->text()).empty(); }));
    keyAnswered('E', 'Y', true);
    // The port opens again with its settings: port 0 here, so the system chooses anew.
    const uint16_t reopened = static_cast<uint16_t>(cutter->link().expertPort().port());
    ASSERT_NE(reopened, 0);
    vtest::LoopbackPeer again = vtest::LoopbackPeer::tcpClient("127.0.0.2", reopened);
    EXPECT_TRUE(vtest::pumpUntil([&] { return cutter->link().expertCount() == 1; }));
    EXPECT_TRUE(vtest::pumpUntil([&] { return btest::text(cutter->connectionLabel()->text()) == "connected to 127.0.0.2"; }));
}
