#pragma once

// A wall clock for tests: it answers a time the test chooses and records every setting instead
// of touching the machine's clock. Installed for its lifetime; the previous clock comes back when
// it is destroyed.

#include "platform/sys/systemTime.h"

#include <mutex>
#include <vector>

namespace vtest {

class FakeSystemClock : public platform::SystemClock {
public:
    // `now`: UTC ticks (100 ns since 1601-01-01).
    explicit FakeSystemClock(ULONGLONG now) : now_(now) { previous_ = platform::installSystemClock(this); }
    ~FakeSystemClock() override { platform::installSystemClock(previous_); }
    FakeSystemClock(const FakeSystemClock&) = delete;
    FakeSystemClock& operator=(const FakeSystemClock&) = delete;

    ULONGLONG now() override
    {
        std::lock_guard<std::mutex> guard(lock_);
        return now_;
    }

    // A setting is recorded and becomes the clock's reading, as on a real clock.
    bool set(ULONGLONG ticks) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        settings_.push_back(ticks);
        now_ = ticks;
        return true;
    }

    void setNow(ULONGLONG ticks)
    {
        std::lock_guard<std::mutex> guard(lock_);
        now_ = ticks;
    }

    std::vector<ULONGLONG> settings() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return settings_;
    }

    // UTC ticks of a calendar time, for writing expectations.
    static ULONGLONG ticks(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0,
                           WORD second = 0, WORD millisecond = 0)
    {
        SYSTEMTIME t{year, month, 0, day, hour, minute, second, millisecond};
        FILETIME f{};
        SystemTimeToFileTime(&t, &f);
        return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    }

private:
    mutable std::mutex lock_;
    ULONGLONG now_;
    std::vector<ULONGLONG> settings_;
    platform::SystemClock* previous_ = nullptr;
};

} // namespace vtest
