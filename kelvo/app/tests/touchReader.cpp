// The one addition of the client's test build (KelvoTouch): lines "touch <object name> <fx> <fy>"
// on standard input press and release the left button on that object, at the fractions fx, fy
// of its box, and lines "key <name>" ("F8", "RETURN", "A", as the layouts name keys) press and
// release that key of the keyboard. Both go in through the window system's inbound path, where
// the desktop's clicks and keys come in, so the station handles them as a user's. The shipped
// program has no such channel.
//
// A thread started with the program reads the lines; each is handed to the main thread, which
// alone may read the layout tree. Every touch is echoed on standard output with the point it
// pressed, or with the reason it pressed nothing; every key with its name, or "unknown".
//
// "texts" prints, for each shown top-level window, the topmost first, "text <title>: <text>" with
// the text of its text window (a message box's), then "texts <windows>". The reader thread does
// it itself, so it answers while a message box waits too, even before the main window exists.
//
// "picture <file>" writes what the window system painted of each shown top-level window, the
// topmost first, so that a test can hold it against what a desktop shows
// (tests/support/windowPictures.h). Then "picture <file> <windows>" is printed. The reader thread
// does it itself, so it answers during a modal dialog too.

#include "framework/core/str.h"
#include "framework/win/vKeyEvent.h"
#include "framework/win/vWidget.h"
#include "kelvo/app/ZAVFront.h"
#include "kelvo/app/internal/numbers.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiMainThread.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/app/uiWidget.h"
#include "platform/sys/osText.h"
#include "platform/user/inbound.h"
#include "platform/user/window.h"
#include "tests/support/messageBoxes.h"
#include "tests/support/windowPictures.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// How often a touch lets the main window's queue run before it presses all the same.
constexpr int kMaxDeferrals = 1000;

// The target of the touches handed to the main thread; it lives outside the layout tree.
class touchTarget : public uiObject {
public:
    touchTarget() : uiObject(nullptr, u"") {}

    bool command(uiCmd* cmd) override
    {
        if (!cmd || handedOff(cmd))
            return true;
        // The window is shown by a task queued while the layout is read; a touch that came
        // first waits behind it, as a finger waits for the screen to light up.
        const int deferred = cmd->argInt(3);
        if (!IsWindowVisible(uiMainWindow()) && deferred < kMaxDeferrals) {
            uiCmd again(cmd->is(u"key") ? u"key" : u"touch", cmd->arg(0).getWCStr(), cmd->arg(1).getWCStr(),
                        cmd->arg(2).getWCStr());
            again.arg(3).sprintf(u"%d", deferred + 1);
            post(&again);
            return true;
        }
        if (cmd->is(u"key"))
            press(cmd->arg(0));
        else
            perform(cmd->arg(0), cmd->argDouble(1), cmd->argDouble(2));
        return true;
    }

private:
    // The key goes to the window that has the focus, as a key of the keyboard does. It is pressed
    // on the main thread, behind the touches that came first.
    static void press(vcore::str name)
    {
        UINT key = 0;
        for (UINT k = 1; k < 256 && !key; ++k) {
            vcore::str known;
            if (vwin::vKeyEvent::toString(static_cast<int>(k), known) && known.compareI(name.getWCStr()) == 0)
                key = k;
        }
        if (!key) {
            std::printf("key %s: unknown\n", name.getStr());
            std::fflush(stdout);
            return;
        }
        platform::inbound::key(key, platform::inbound::Press::Down);
        platform::inbound::key(key, platform::inbound::Press::Up);
        std::printf("key %s\n", name.getStr());
        std::fflush(stdout);
    }

    static void perform(vcore::str name, double fx, double fy)
    {
        auto* front = dynamic_cast<ZAVFront*>(vwin::vWidget::widgetOf(uiMainWindow()));
        uiObject* root = front ? front->rootObject() : nullptr;
        uiWidget* window = front ? front->rootWidget() : nullptr;
        uiObject* object = root ? root->find(name.getWCStr(), u"") : nullptr;
        if (!object || !window || !std::isfinite(fx) || !std::isfinite(fy)) {
            std::printf("touch %s: nothing to touch\n", name.getStr());
            std::fflush(stdout);
            return;
        }
        POINT p{kelvo::app::toInt32(std::floor(object->x + fx * object->width)),
                kelvo::app::toInt32(std::floor(object->y + fy * object->height))};
        ClientToScreen(window->winId(), &p);
        platform::inbound::mouseButton(p.x, p.y, platform::inbound::MouseButton::Left, platform::inbound::Press::Down);
        platform::inbound::mouseButton(p.x, p.y, platform::inbound::MouseButton::Left, platform::inbound::Press::Up);
        std::printf("touch %s %.3f %.3f at %ld %ld\n", name.getStr(), fx, fy, static_cast<long>(p.x),
                    static_cast<long>(p.y));
        std::fflush(stdout);
    }
};

BOOL collectWindow(HWND window, LPARAM into)
{
    if (IsWindowVisible(window) && !IsIconic(window))
        reinterpret_cast<std::vector<HWND>*>(into)->push_back(window);
    return TRUE;
}

void writePictures(const std::string& path)
{
    const size_t written = vtest::writeWindowPictures(path);
    std::printf("picture %s %zu\n", path.c_str(), written);
    std::fflush(stdout);
}

void printTexts()
{
    std::vector<HWND> windows;
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&windows));
    for (HWND h : windows) {
        char16_t title[256] = {};
        GetWindowTextW(h, title, 256);
        std::printf("text %s: %s\n", platform::toOsText(title).c_str(),
                    platform::toOsText(vtest::messageBoxText(h)).c_str());
    }
    std::printf("texts %zu\n", windows.size());
    std::fflush(stdout);
}

void readTouches()
{
    // Never deleted: a line may still be on its way to the main thread when the program ends.
    static auto* target = new touchTarget();
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("picture ", 0) == 0) {
            writePictures(line.substr(8));
            continue;
        }
        if (line == "texts") {
            printTexts();
            continue;
        }
        const bool touch = line.rfind("touch ", 0) == 0;
        if (!touch && line.rfind("key ", 0) != 0)
            continue;
        // Until the main window exists, a command would run on this thread.
        while (!uiMainWindow())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::u16string text = platform::fromOsText(line.c_str());
        uiCmd input{vcore::str(text.c_str())};
        target->command(&input);
    }
}

[[maybe_unused]] const bool started = [] {
    std::thread(readTouches).detach();
    return true;
}();

} // namespace
