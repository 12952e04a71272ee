/*
 * Runs a watcher thread that sleeps on a condition variable until the destructor sets a flag; if
 * the deadline passes first, it records a test failure and ends the whole process.
 */
#include "tests/support/hangGuard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vtest {

HangGuard::HangGuard(std::chrono::seconds deadline, std::string what)
{
    _watch = std::thread([this, deadline, what = std::move(what)] {
        std::unique_lock<std::mutex> guard(_lock);
        if (_done.wait_for(guard, deadline, [this] { return _over; }))
            return;
        ADD_FAILURE() << what << " (still running after " << deadline.count() << " s)";
        std::fflush(stdout);
        std::fflush(stderr);
        // Skips destructors and exit handlers, which could themselves wait for the hung thread.
        std::_Exit(EXIT_FAILURE);
    });
}

HangGuard::~HangGuard()
{
    {
        std::lock_guard<std::mutex> guard(_lock);
        _over = true;
    }
    _done.notify_all();
    _watch.join();
}

} // namespace vtest
