#pragma once

// Closes the files of recordings that ended, on a thread of its own: closing a file on a network
// share writes back what the system still holds of it, which can take seconds, and a recording
// ends on its caller's thread, a window's among them. Everything the recording holds is written
// to the system before its files are handed over, so a reader finds them whole at once. At its
// end the process waits for the files still being closed, up to a bound.

#include <chrono>
#include <functional>

class CLogHandler;

class CRecordingCloser {
public:
    CRecordingCloser() = delete;

    // Runs `close` on the closer's thread (on the calling thread when no thread can be had). When
    // it answers false, `failureLine` is logged through `log` at level 0, unless the log was
    // forgotten by then. `failureLine` must live as long as the process (a literal).
    static void close(std::function<bool()> close, const CLogHandler* log, const char* failureLine);

    // Waits up to `wait` until everything handed over so far is closed; true when it is.
    static bool waitIdle(std::chrono::milliseconds wait);

    // From when this returns, nothing is logged through `log` any more.
    static void forget(const CLogHandler* log);
};
