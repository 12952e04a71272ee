#pragma once

// The one asynchronous stream start the library allows at a time. Its thread connects and then
// reports STATUS_STARTED with the stream's id (0 for failure) before it clears the pending
// flag, so a start refused meanwhile always saw the first one pending.

#include "strelka/RtspLibTypes.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class CAsyncStreamStart {
public:
    CAsyncStreamStart() = default;
    ~CAsyncStreamStart() { cancelAndJoin(); }
    CAsyncStreamStart(const CAsyncStreamStart&) = delete;
    CAsyncStreamStart& operator=(const CAsyncStreamStart&) = delete;

    // False when another start is pending: nothing is started then.
    bool start(const char* url, RtspLib::_cbFrame frameCallback, void* frameUser,
               bool splitFields, RtspLib::_cbStatus statusCallback, void* statusUser);

    // Wakes a pending start's connect and waits for its thread. A cancelled start reports
    // nothing: its caller is going away.
    void cancelAndJoin();

private:
    void run(std::string url, RtspLib::_cbFrame frameCallback, void* frameUser,
             bool splitFields, RtspLib::_cbStatus statusCallback, void* statusUser);

    std::atomic<bool> m_pending{false};
    std::mutex m_lock;
    std::thread m_thread;
    bool m_cancelled = false;
};
