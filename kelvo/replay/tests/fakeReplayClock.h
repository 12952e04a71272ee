#pragma once

// The replay objects' monotonic clock as the test sets it; installed for its lifetime. Ports'
// threads may read it while the test moves it on.

#include "kelvo/replay/replayClock.h"

#include <atomic>
#include <cstdint>

namespace vtest {

class FakeReplayClock : public replayClock {
public:
    explicit FakeReplayClock(uint64_t now = 100000) : _now(now), _previous(replayClock::install(this)) {}
    ~FakeReplayClock() override { replayClock::install(_previous); }
    FakeReplayClock(const FakeReplayClock&) = delete;
    FakeReplayClock& operator=(const FakeReplayClock&) = delete;

    uint64_t now() override { return _now; }
    void advance(uint64_t ms) { _now += ms; }

private:
    std::atomic<uint64_t> _now;
    replayClock* _previous;
};

} // namespace vtest
