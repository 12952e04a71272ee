/*
 * Builds a real list with its buttons on a panel and gives tests short ways to set points, draw
 * and capture. The constructor lays everything out before it connects the log, so signals sent
 * during the setup aren't recorded. Tests then act on the list and read signals.lines, which they
 * clear themselves between steps.
 */
#pragma once

// The element list as the cutter lays it out, on a panel of the offscreen platform: twenty
// buttons down the left and the time line strip along the bottom, 801 pixels wide. What the list
// signals is written down as text, one line a signal.

#include "brisco/elem_button.h"
#include "brisco/elem_combo.h"
#include "brisco/internal/frameWords.h"
#include "framework/core/vObject.h"
#include "framework/extras/tests/widgetInput.h"
#include "framework/win/vFont.h"
#include "platform/user/capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace btest {

class SignalLog : public vcore::vObject {
public:
    // Runs while the lines still exist, before the members are destroyed.
    ~SignalLog() override { closeSlots(); }
    void watch(elem_combo& list)
    {
        list.connect(u"onElement", this, this, &SignalLog::element);
        list.connect(u"onPoint", this, this, &SignalLog::point);
        list.connect(u"changeIn", this, this, &SignalLog::changeIn);
        list.connect(u"changeOut", this, this, &SignalLog::changeOut);
    }
    void element(int n) { lines.push_back("onElement " + std::to_string(n)); }
    void point(int low, int high, int flags)
    {
        // A signal carries a frame as two 32-bit halves, which are joined here before they are
        // written down.
        lines.push_back("onPoint " + std::to_string(brisco::frameOf(low, high)) + " " + std::to_string(flags));
    }
    void changeIn(int n, int low, int high) { change("changeIn", n, low, high); }
    void changeOut(int n, int low, int high) { change("changeOut", n, low, high); }

    std::vector<std::string> lines;

private:
    void change(const char* what, int n, int low, int high)
    {
        lines.push_back(std::string(what) + " " + std::to_string(n) + " " + std::to_string(brisco::frameOf(low, high)));
    }
};

struct ElementList : testing::Test {
    static constexpr int kStripWidth = 801;
    static constexpr int kStripHeight = 58;
    static constexpr int kStripTop = 600;

    ElementList()
    {
        SetWindowPos(panel.winId(), nullptr, 0, 0, 1000, 700, SWP_NOZORDER);
        panel.setEraseColor(0x000000);
        list = std::make_unique<elem_combo>(&panel, vwin::vFont(u"Arial", 13, 75, 0, 0, 0), elem_button::kBase);
        list->setGeometry(0, kStripTop, kStripWidth, kStripHeight);
        list->createButtons(20);
        // The height of 580 shared by 20 buttons gives each 29 pixels.
        list->placeButtons(0, 0, 256, 580);
        signals.watch(*list);
        vtest::pump();
    }

    // Valid for 1 to 20 only: item() gives null for 0 and 21, and the result is dereferenced
    // unchecked.
    elem_button& button(int n) { return *list->item(n); }
    void setPoints(int n, int64_t in, int64_t out)
    {
        button(n).setIn(in);
        button(n).setOut(out);
    }
    // The strip as the next tick draws it.
    platform::Pixels strip()
    {
        // The tick is called directly, so no test waits for the real timer; pumping then lets the
        // window paint before the capture.
        list->timerEvent(elem_combo::kStripTimer);
        vtest::pump();
        std::optional<platform::Pixels> p = platform::captureWindow(list->winId());
        EXPECT_TRUE(p);
        // ASSERT_TRUE can't be used in a function that returns a value, so a failed capture is
        // recorded and an empty picture returned.
        return p ? *p : platform::Pixels{};
    }
    std::optional<platform::Pixels> face(int n)
    {
        vtest::pump();
        return platform::captureWindow(button(n).winId());
    }

    // Members are destroyed in reverse order: the log goes first, then the list, and last the
    // panel that is the list's parent.
    vwin::vWidget panel{nullptr, nullptr, vwin::widgetFlag::visible};
    std::unique_ptr<elem_combo> list;
    SignalLog signals;
};

} // namespace btest
