/*
 * Sends real mouse clicks and wheel turns to a child window, pumps the messages, and compares what
 * a listener recorded with the signals expected.
 */
#include "brisco/vVideo.h"

#include "framework/core/vObject.h"
#include "framework/extras/tests/widgetInput.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Heard : vcore::vObject {
    // The body runs before the members are destroyed, so clicks and turns still exist while the
    // slots are closed.
    ~Heard() override { closeSlots(); }
    void clicked() { ++clicks; }
    void wheel(int notches) { turns.push_back(notches); }
    int clicks = 0;
    std::vector<int> turns;
};

TEST(VideoWindow, LeftPressIsAClickAndTheWheelTurnsInNotches)
{
    vwin::vWidget panel{nullptr, nullptr, vwin::widgetFlag::visible};
    SetWindowPos(panel.winId(), nullptr, 0, 0, 800, 600, SWP_NOZORDER);
    vVideo video(&panel);
    video.setGeometry(100, 50, 400, 300);
    Heard heard;
    video.connect(u"clicked", &heard, &heard, &Heard::clicked);
    video.connect(u"wheel", &heard, &heard, &Heard::wheel);
    vtest::pump();

    const POINT at = vtest::onScreen(video.winId(), 20, 20);
    vtest::click(at);
    // The right press must leave the count at 1.
    vtest::click(POINT{at.x + 50, at.y}, platform::inbound::MouseButton::Right);
    EXPECT_EQ(heard.clicks, 1);

    video.setFocus();
    // The deltas divide by 120 to -1, 2 and 0; the half notch still arrives, as a 0.
    for (int delta : {-120, 240, 60}) {
        platform::inbound::mouseWheel(at.x, at.y, delta);
        vtest::pump();
    }
    EXPECT_EQ(heard.turns, (std::vector<int>{-1, 2, 0})) << "whole notches only";
}

} // namespace
