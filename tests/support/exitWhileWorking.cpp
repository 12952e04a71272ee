#include "tests/support/exitWhileWorking.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace vtest {

namespace {

// Trivially destroyed: they outlast every global that the process's end takes down.
std::atomic<bool> ending{false};
std::atomic<unsigned long> rounds{0};

// The program's destructor functions run after the destructors of every global, the libraries'
// included: from here on nothing the work may touch is left standing but what never goes.
__attribute__((destructor)) void holdTheEndForTheWork()
{
    if (!ending)
        return;
    const unsigned long from = rounds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (rounds < from + 1000) {
        if (std::chrono::steady_clock::now() > deadline)
            std::_Exit(4);
        std::this_thread::yield();
    }
}

} // namespace

void exitWhileWorking(std::function<void()> round)
{
    std::thread([round = std::move(round)] {
        for (;;) {
            round();
            ++rounds;
        }
    }).detach();
    while (rounds == 0)
        std::this_thread::yield();
    ending = true;
    std::exit(0);
}

} // namespace vtest
