#include "brisco/dvCutter.h"

#include "brisco/tests/cutterFixture.h"
#include "brisco/vVideo.h"
#include "platform/dshow/syntheticDv.h"
#include "platform/user/capture.h"
#include "platform/user/inbound.h"
#include "platform/user/window.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using btest::CutterTest;
using btest::text;

namespace {

struct Box {
    int x, y, w, h;
    bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

std::ostream& operator<<(std::ostream& os, const Box& b)
{
    return os << "(" << b.x << ", " << b.y << ", " << b.w << " x " << b.h << ")";
}

Box boxOf(const vwin::vWidget& w)
{
    return {w.x(), w.y(), w.totalWidth(), w.totalHeight()};
}

struct Place {
    const char16_t* what; // a button's caption, or "panel", "info", "logo", "connection", "state", "video", "strip", "element 1", "element 20"
    Box box;
};

} // namespace

// Without full screen the design is shown unscaled, 1024 x 768, in the middle of the screen.
TEST_F(CutterTest, LayoutUnscaledInTheMiddleOfTheScreen)
{
    start("", false);
    const int sw = GetSystemMetrics(SM_CXSCREEN);
    const int sh = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(boxOf(*cutter), (Box{0, 0, sw, sh}));
    const Place places[] = {
        {u"panel", {(sw - 1024) / 2, (sh - 768) / 2, 1024, 768}},
        {u"info", {0, 758, 1024, 10}},
        {u"logo", {140, 12, 203, 25}},
        {u"connection", {312, 2, 400, 21}},
        {u"state", {312, 27, 400, 21}},
        {u"EXIT PROGRAM", {0, 0, 124, 50}},
        {u"START RECORDING", {776, 0, 124, 50}},
        {u"STOP RECORDING", {900, 0, 124, 50}},
        {u"video", {256, 50, 768, 576}},
        {u"element 1", {0, 50, 256, 32}},
        {u"element 20", {0, 658, 256, 32}},
        {u"strip", {0, 700, 1024, 58}},
        {u"RECORD", {306, 626, 380, 60}},
        {u"DUPLICATE", {736, 626, 120, 60}},
        {u"UNDO", {906, 626, 80, 60}},
        {u"INS ELEM", {256, 626, 54, 60}},
        {u"SPLIT ELEM", {310, 626, 54, 60}},
        {u"COPY ELEM", {364, 626, 54, 60}},
        {u"DEL ELEM", {418, 626, 54, 60}},
        {u"TRIM IN", {484, 626, 54, 60}},
        {u"TRIM OUT", {538, 626, 54, 60}},
        {u"PAUSE", {604, 626, 80, 60}},
        {u"REV", {684, 626, 48, 60}},
        {u"SLOW REV", {732, 626, 57, 60}},
        {u"SLOW PLAY", {789, 626, 57, 60}},
        {u"PLAY", {846, 626, 67, 60}},
        {u"LIVE", {925, 626, 99, 60}},
    };
    for (const Place& p : places) {
        const std::string what = text(vcore::str(p.what));
        SCOPED_TRACE(what);
        const vwin::vWidget* w = what == "panel"        ? cutter->panel()
                                 : what == "info"       ? cutter->infoLabel()
                                 : what == "logo"       ? cutter->logo()
                                 : what == "connection" ? cutter->connectionLabel()
                                 : what == "state"      ? cutter->stateLabel()
                                 : what == "video"      ? cutter->video()
                                 : what == "strip"      ? static_cast<vwin::vWidget*>(&cutter->elements())
                                 : what == "element 1"  ? static_cast<vwin::vWidget*>(cutter->elements().item(1))
                                 : what == "element 20" ? static_cast<vwin::vWidget*>(cutter->elements().item(20))
                                                        : static_cast<vwin::vWidget*>(cutter->button(p.what));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(boxOf(*w), p.box);
    }
    EXPECT_EQ(text(cutter->caption()), "Brisco 1.1.45");
    EXPECT_EQ(text(cutter->infoLabel()->text()).rfind("Brisco 1.1.45", 0), 0u);
}

// With full screen the design takes the screen, every size scaled by its width and height.
TEST_F(CutterTest, LayoutScaledToTheWholeScreen)
{
    start("onesetbutton=0\n");
    const int sw = GetSystemMetrics(SM_CXSCREEN);
    const int sh = GetSystemMetrics(SM_CYSCREEN);
    const double sx = sw / 1024.0;
    const double sy = sh / 768.0;
    const auto i = [](double v) { return static_cast<int>(v); };
    const int g = i(50 * sy);
    const int f = sw * 3 / 4;
    const int rowY = g + sh * 3 / 4;
    EXPECT_EQ(boxOf(*cutter->panel()), (Box{0, 0, sw, sh}));
    EXPECT_EQ(boxOf(*cutter->button(u"EXIT PROGRAM")), (Box{0, 0, i(124 * sx), g}));
    EXPECT_EQ(boxOf(*cutter->button(u"STOP RECORDING")), (Box{sw - i(124 * sx), 0, i(124 * sx), g}));
    EXPECT_EQ(boxOf(*cutter->video()), (Box{sw - f, g, f, sh * 3 / 4}));
    EXPECT_EQ(boxOf(*cutter->button(u"START")), (Box{sw - f + i(50 * sy), rowY, i(180 * sx), i(60 * sy)}));
    EXPECT_EQ(cutter->button(u"END")->x(), sw - f + i(50 * sy) + i(180 * sx) + i(30 * sy));
    EXPECT_EQ(cutter->button(u"RECORD"), nullptr);
    const int strip = i(58 * sy);
    EXPECT_EQ(boxOf(cutter->elements()), (Box{0, sh - 10 - strip, sw, strip}));
    EXPECT_EQ(cutter->elements().item(2)->y() - cutter->elements().item(1)->y(), (sh - strip - 10 - g) / 20);
    EXPECT_EQ(cutter->button(u"LIVE")->x() + cutter->button(u"LIVE")->totalWidth(), sw);
}

// The window as the operator sees it while recording: the red state text, the mark row, an
// element marked for review in its colour, and the camera's picture in the video window.
TEST_F(CutterTest, ScreenshotWhileRecording)
{
    start();
    record(5);
    cutter->link().dispatch(vcore::str("R031"), expertLink::origin::expert);
    vtest::pump();
    const std::optional<platform::Pixels> shot = platform::captureWindow(cutter->winId());
    ASSERT_TRUE(shot);
    const auto inside = [&](const vwin::vWidget& w) {
        RECT r{};
        GetWindowRect(w.winId(), &r);
        return r;
    };
    const auto count = [&](const RECT& r, uint32_t colour) {
        int n = 0;
        for (int y = std::max<int>(0, r.top); y < std::min<int>(r.bottom, shot->height); ++y)
            for (int x = std::max<int>(0, r.left); x < std::min<int>(r.right, shot->width); ++x)
                n += (shot->at(x, y) & 0xFFFFFF) == colour ? 1 : 0;
        return n;
    };
    EXPECT_GT(count(inside(*cutter->stateLabel()), 0xFF0000), 20) << "RECORDING in red";
    // RECORD in its blue face; DEL ELEM hidden: nothing of its red under its place.
    const RECT record = inside(*cutter->button(u"RECORD"));
    EXPECT_GT(count(record, 0x4040C0), (record.right - record.left) * (record.bottom - record.top) / 2);
    EXPECT_EQ(count(inside(*cutter->button(u"DEL ELEM")), 0xC04040), 0);
    // Element 3 in the review colour, element 4 in the plain one.
    const RECT three = inside(*cutter->elements().item(3));
    const RECT four = inside(*cutter->elements().item(4));
    EXPECT_GT(count(three, 0xC04040), (three.right - three.left) * (three.bottom - three.top) / 3);
    EXPECT_EQ(count(three, 0x4040C0), 0);
    EXPECT_GT(count(four, 0x4040C0), (four.right - four.left) * (four.bottom - four.top) / 3);
    // The camera's picture: its bar code reads back from the video window.
    ASSERT_TRUE(vtest::pumpUntil([&] {
        const std::optional<platform::Pixels> p = platform::captureWindow(cutter->video()->winId());
        return p && platform::readDvBarCode(*p).has_value();
    }));
}

// A click on a child moves the focus there; the main window takes it back, so the keys still work.
TEST_F(CutterTest, FocusComesBackFromAChild)
{
    start();
    cutter->elements().setFocus();
    EXPECT_TRUE(vtest::pumpUntil([&] { return cutter->hasFocus(); }));
    key(VK_PAUSE);
    EXPECT_EQ(cutter->state(), 1);
}

// The desktop's close box asks first: no keeps the window, yes lets it close.
TEST_F(CutterTest, CloseRequestAsksToExit)
{
    start();
    {
        btest::QuestionAnswerer answer('N');
        platform::inbound::closeRequested(cutter->winId());
        EXPECT_TRUE(vtest::pumpUntil([&] { return answer.answered(); }));
        vtest::pump();
    }
    vtest::pump();
    EXPECT_TRUE(cutter->isValid());
    EXPECT_TRUE(cutter->isVisible());
    {
        btest::QuestionAnswerer answer('Y');
        platform::inbound::closeRequested(cutter->winId());
        EXPECT_TRUE(vtest::pumpUntil([&] { return answer.answered(); }));
    }
    EXPECT_TRUE(vtest::pumpUntil([&] { return !cutter->isVisible(); }));
}

// The session's log: start line, states and the end of the session after shutdown.
TEST_F(CutterTest, ShutdownSendsXSAndEndsTheLog)
{
    start();
    cutter.reset();
    const std::string log = vtest::readFile("Brisco.log");
    EXPECT_EQ(log.rfind("---------- ", 0), 0u) << log;
    const std::vector<std::string> events = btest::LinkTest::logEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], " state - setMenu = 0");
    const auto end = std::find(events.begin(), events.end(), "action - REC termination");
    ASSERT_NE(end, events.end());
    ASSERT_LT(end + 1, events.end());
    EXPECT_EQ(end[1], "  loop - XS");
    EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
}
