#pragma once

// Puts the process into a time zone for the life of the guard, so local-time tests do not depend
// on the machine's zone.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vtest {

class TimeZone {
public:
    // A POSIX TZ value, e.g. "CET-1CEST,M3.5.0,M10.5.0/3" or "UTC0".
    explicit TimeZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            previous_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~TimeZone()
    {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// Central European time with summer time, the zone of the examples in the tests.
inline constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

} // namespace vtest
