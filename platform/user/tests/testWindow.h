#pragma once

// A window whose procedure records what it receives and lets a test answer messages, and the
// message pump the tests run.

#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace vtest {

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

enum class Clicks { Single, Double }; // whether the class asks for double clicks

// Registers the window classes "vtest.double" (CS_DBLCLKS) and "vtest.single" once.
void registerClasses();

class TestWindow {
public:
    // A child when `parent` is given (WS_CHILD is added), else a top-level window.
    TestWindow(RECT rect, DWORD style, HWND parent = nullptr, DWORD exStyle = 0, Clicks clicks = Clicks::Double);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND hwnd() const { return hwnd_; }

    // Answers a message instead of the default handling when it returns a value. Set it before
    // the messages it answers can arrive; it runs on the window's thread.
    std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)> handler;

    std::vector<Received> received() const;
    std::vector<UINT> messages() const;
    int count(UINT message) const;
    void clear();

    // The procedure of both classes; a window not made by a TestWindow gets the default handling.
    static LRESULT procedure(HWND, UINT, WPARAM, LPARAM);

private:
    HWND hwnd_ = nullptr;
    mutable std::mutex lock_;
    std::vector<Received> received_;
};

// Reads and dispatches every message waiting for the calling thread.
void pump();
// Pumps, waiting for the queue in between, until the condition holds; false after the deadline.
bool pumpUntil(const std::function<bool()>& condition);

} // namespace vtest
