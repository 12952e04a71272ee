#pragma once

// The cutter's main window on the offscreen platform, over the real DV library and a synthetic
// PAL camera, alone (every message loops back) or with expert stations on loopback. Its settings
// are written to "dvcutter.ini" in the test's working directory first; its mirror's datagrams go
// to a catcher on a loopback broadcast port. Questions are answered by a modal script.

#include "brisco/dvCutter.h"
#include "brisco/elem_button.h"
#include "brisco/elem_combo.h"
#include "brisco/tests/linkFixture.h"
#include "fenrow/dv/dvReplay.h"
#include "framework/extras/tests/modalScript.h"
#include "framework/extras/tests/widgetInput.h"
#include "framework/extras/vPushButton.h"
#include "framework/win/vLabel.h"
#include "platform/user/input.h"
#include "tests/support/messageBoxes.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace btest {

inline std::string text(const vcore::str& s)
{
    vcore::str copy(s);
    return copy.getStr();
}

// Answers the next question of the cutter with a key once it shows, as the operator would: a
// thread of its own looks for the question among the shown windows and presses the key through
// the window system's inbound path. It gives up after a generous while.
class QuestionAnswerer {
public:
    explicit QuestionAnswerer(UINT key)
        : _thread([this, key] {
              const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
              while (!_over && std::chrono::steady_clock::now() < until) {
                  if (vtest::findMessageBox(u"Brisco")) {
                      // Marked before the key: its press ends the test thread's modal run, and
                      // the test may look before this thread runs again.
                      _answered = true;
                      vtest::tapKey(key);
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~QuestionAnswerer()
    {
        _over = true;
        _thread.join();
    }
    QuestionAnswerer(const QuestionAnswerer&) = delete;
    QuestionAnswerer& operator=(const QuestionAnswerer&) = delete;
    bool answered() const { return _answered; }

private:
    std::atomic<bool> _over{false};
    std::atomic<bool> _answered{false};
    std::thread _thread;
};

struct CutterTest : testing::Test {
    CutterTest() { setenv("VPLATFORM_DV_DEVICES", "synthetic:pal", 1); }
    ~CutterTest() override { cutter.reset(); }

    // Writes the settings and opens the window: `gui`, lines of the section "gui" after
    // "fullscreen", which is on unless `fullScreen` says otherwise (the offscreen platform's
    // screen is smaller than the design, so only the scaled design lies on it whole).
    void start(const std::string& gui = "", bool fullScreen = true)
    {
        std::ofstream ini("dvcutter.ini", std::ios::trunc);
        ini << "[gui]\nfullscreen=" << (fullScreen ? 1 : 0) << "\n"
            << gui << "[zav]\nport=0\nudp=" << mirror.port() << "\nudpaddr=127.255.255.255\n[dv]\nfile="
            << std::filesystem::current_path().string() << "/rec.dv\n";
        ini.close();
        cutter = std::make_unique<dvCutter>();
        vtest::pump();
    }

    vwin::vPushButton& button(const char16_t* caption)
    {
        vwin::vPushButton* b = cutter->button(caption);
        EXPECT_NE(b, nullptr);
        return *b;
    }
    // A click on the button, as the operator's. Two clicks in a row land apart: the second of
    // two quick presses on one spot is a double click, which a push button does not take.
    void click(const char16_t* caption)
    {
        vwin::vPushButton& b = button(caption);
        clickedLeft = !clickedLeft;
        vtest::click(vtest::onScreen(b.winId(), b.width() * (clickedLeft ? 1 : 2) / 3, b.height() / 2));
    }
    // A click on element button n.
    void clickElement(int n)
    {
        elem_button& b = element(n);
        vtest::click(vtest::onScreen(b.winId(), b.width() / 2, b.height() / 2));
    }
    // A click that asks a question, answered by `key` (a mnemonic, Escape).
    void clickAnswered(const char16_t* caption, UINT key)
    {
        QuestionAnswerer answer(key);
        click(caption);
        EXPECT_TRUE(answer.answered());
    }
    // A key on the main window, with Shift, Ctrl and Alt as held.
    void key(UINT vk, bool ctrl = false, bool shift = false, bool alt = false)
    {
        if (ctrl)
            vtest::keyDown(VK_CONTROL);
        if (shift)
            vtest::keyDown(VK_SHIFT);
        if (alt)
            vtest::keyDown(VK_MENU);
        vtest::typeKey(vk);
        if (alt)
            vtest::keyUp(VK_MENU);
        if (shift)
            vtest::keyUp(VK_SHIFT);
        if (ctrl)
            vtest::keyUp(VK_CONTROL);
    }
    void keyAnswered(UINT vk, UINT answer, bool ctrl = false)
    {
        QuestionAnswerer answerer(answer);
        key(vk, ctrl);
        EXPECT_TRUE(answerer.answered());
    }

    // The messages the cutter sent (looped back, or written to expert stations), in order.
    static std::vector<std::string> sent()
    {
        std::vector<std::string> out;
        for (const std::string& e : LinkTest::logEvents()) {
            for (const char* category : {"  loop - ", "   out - "})
                if (e.rfind(category, 0) == 0)
                    out.push_back(e.substr(9));
        }
        return out;
    }
    // The messages sent after the first `from`.
    static std::vector<std::string> sentSince(size_t from)
    {
        std::vector<std::string> all = sent();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
    }

    // Starts a recording (no question while the counter is 0) and waits for the camera's frames.
    void record(uint64_t frames)
    {
        click(u"START RECORDING");
        ASSERT_EQ(cutter->state(), 1);
        ASSERT_TRUE(recorded(frames));
    }
    // Waits until the recording holds `frames` frames. They come at 25 a second; a machine busy
    // with other work may take many times as long to record them.
    static testing::AssertionResult recorded(uint64_t frames)
    {
        const auto bound = std::max(vtest::kDefaultDeadline, std::chrono::milliseconds(frames * 40 * 25));
        if (vtest::pumpUntil([&] { return dvReplay_lastFrame() >= frames; }, bound))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << dvReplay_lastFrame() << " of " << frames << " frames recorded";
    }
    // Stops the recording, answered yes, and waits until the recording's length is known.
    void stop()
    {
        clickAnswered(u"STOP RECORDING", 'Y');
        ASSERT_EQ(cutter->state(), 2);
    }
    elem_button& element(int n) { return *cutter->elements().item(n); }

    DatagramCatcher mirror;
    std::unique_ptr<dvCutter> cutter;
    bool clickedLeft = false;
};

} // namespace btest
