#pragma once

// The info drain as a caller of the DV library keeps it: a hidden window of the test's thread
// that the playback pump posts its reports to, and a play-state record. The test reads the
// window's queue itself.

#include "fenrow/dv/dvReplay.h"
#include "platform/user/messages.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace dvtest {

constexpr UINT kDrainMessage = WM_USER + 21;

class drainWindow {
public:
    struct report {
        uint32_t frame;    // the message's first parameter
        play_info info;    // the record as it was when the message was read
        play_info* record; // the message's second parameter
    };

    drainWindow();
    ~drainWindow();
    drainWindow(const drainWindow&) = delete;
    drainWindow& operator=(const drainWindow&) = delete;

    // The next `n` reports, or fewer when they do not come.
    std::vector<report> next(size_t n);
    // Drops what is queued.
    void clear();
    // Reads reports until one names a frame for which `done` holds; false when none comes.
    bool until(const std::function<bool(uint32_t)>& done);

    HWND hwnd = nullptr;
};

} // namespace dvtest
