#pragma once

// A plain window that records the messages its procedure receives and lets a test answer them.

#include "platform/user/messages.h"
#include "platform/user/window.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace vtest {

struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class RecordingWindow {
public:
    // A child when `parent` is given, else a top-level window; visible.
    explicit RecordingWindow(RECT rect, HWND parent = nullptr);
    ~RecordingWindow();
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    HWND hwnd() const { return hwnd_; }

    // Answers a message in place of the default handling when it returns a value; runs on the
    // window's thread. Set it before the messages it answers can arrive.
    std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)> handler;

    // The messages in [first, last], in the order received.
    std::vector<Message> received(UINT first = 0, UINT last = 0xFFFFFFFF) const;
    void clear();

private:
    static LRESULT procedure(HWND, UINT, WPARAM, LPARAM);

    HWND hwnd_ = nullptr;
    mutable std::mutex lock_;
    std::vector<Message> received_;
};

} // namespace vtest
