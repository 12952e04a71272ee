#pragma once

// A watch over a stretch of a test that would hang for good if the fault it looks for were there
// (a thread waiting for one that never ends). Threads that hang cannot be joined and would hold
// the test program until CTest's time-out: the guard fails the test and ends the program once
// the stretch has taken longer than its deadline.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vtest {

class HangGuard {
public:
    // `what` says what hangs, for the failure.
    HangGuard(std::chrono::seconds deadline, std::string what);
    // The stretch is over: the watch ends.
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::mutex _lock;
    std::condition_variable _done;
    bool _over = false;
    std::thread _watch;
};

} // namespace vtest
