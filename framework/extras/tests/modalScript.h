#pragma once

// Playing a user inside a modal run: a script posted to a window of the test's thread, which a
// modal run lets through, injects input there; a watchdog closes the modal window should the
// script fail to end the run (by a quit), so that a broken test fails instead of hanging.

#include "platform/types.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace vtest {

// Injects the key presses that type `text` (lower-case letters, digits, '.', ':', ' '); they
// reach the window that has the focus now.
void typeKeys(const char* text);
// Injects one press and release of the key.
void tapKey(UINT vk);

class ModalScript {
public:
    // `script` runs on the calling thread at the start of its next modal run (or pump).
    explicit ModalScript(std::function<void()> script);
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;
    ~ModalScript();

    bool ran() const { return _ran; }

private:
    class Carrier;
    std::function<void()> _script;
    std::unique_ptr<Carrier> _carrier;
    std::atomic<bool> _ran{false};
    std::atomic<bool> _over{false};
    std::thread _watchdog;
};

} // namespace vtest
