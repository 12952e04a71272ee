#pragma once

#include <chrono>
#include <functional>

namespace vtest {

// Generous by design: a test waits for an event, never for a time.
constexpr std::chrono::milliseconds kDefaultDeadline{10000};

// Polls `condition` until it holds or `deadline` has passed; true when it held.
// `idle` runs between polls (a test with a message loop pumps it there).
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds deadline = kDefaultDeadline,
             const std::function<void()>& idle = {});

} // namespace vtest
