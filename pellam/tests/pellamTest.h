#pragma once

// What the replay host's tests share: the camera's stream, waits that pump the window's
// messages, and a look into recordings.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace pellamtest {

// Streams and replays take seconds; waits end at the event, these bounds are generous.
constexpr std::chrono::milliseconds kStreamWait{30000};

// The camera's stream, made once for the test program: a minute at 25 pictures a second, every
// picture a key picture (a recording may begin anywhere). Empty when the encoder is missing.
const std::string& cameraStream();

// Pumps the calling thread's messages.
void pump();
// Pumps while waiting for the condition; false after the deadline.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = kStreamWait);

// The entries of a recording's index; 0 while it has none or is missing.
uint64_t indexEntries(const std::string& index);

} // namespace pellamtest
