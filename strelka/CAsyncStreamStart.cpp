/*
 * Runs a stream connect on its own thread and reports the outcome through the status callback. An
 * atomic flag admits one start at a time, while the lock guards the thread handle and the cancel
 * mark. The worker clears the flag last, and both the next start and a cancel rely on that order
 * when they join it.
 */
#include "strelka/CAsyncStreamStart.h"

#include "strelka/CLive555RtspClientCtrl.h"

#include <system_error>

bool CAsyncStreamStart::start(const char* url, RtspLib::_cbFrame frameCallback,
                              void* frameUser, bool splitFields,
                              RtspLib::_cbStatus statusCallback, void* statusUser)
{
    if (m_pending.exchange(true))
        return false;
    // Joining under the lock cannot deadlock: the worker releases it before clearing the flag that
    // let this call in.
    std::lock_guard<std::mutex> guard(m_lock);
    // The previous start has cleared its flag: its thread is done or about to return.
    if (m_thread.joinable())
        m_thread.join();
    try {
        // The string copy lets the caller's buffer go once this returns; a null url becomes an
        // empty one.
        m_thread = std::thread(&CAsyncStreamStart::run, this, std::string(url ? url : ""),
                               frameCallback, frameUser, splitFields, statusCallback,
                               statusUser);
    } catch (const std::system_error&) {
        m_pending = false;
        RtspLib::_uStatusVal value;
        value.streamId = 0;
        statusCallback(statusUser, RtspLib::STATUS_STARTED, &value);
    }
    // Also true when no thread could be created: the callback has then already reported id 0, on
    // the caller's thread.
    return true;
}

void CAsyncStreamStart::run(std::string url, RtspLib::_cbFrame frameCallback, void* frameUser,
                            bool splitFields, RtspLib::_cbStatus statusCallback,
                            void* statusUser)
{
    RtspLib::_uStatusVal value;
    value.streamId = 0;
    try {
        value.streamId = CLive555RtspClientCtrl::instance()->connectToUrl(
            url.c_str(), frameCallback, frameUser, splitFields);
    } catch (...) {
        // An exception leaving the thread function would end the process, so it becomes a failed
        // start.
        value.streamId = 0;
    }
    {
        // Held through the callback: a cancel waits for it rather than racing it.
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_cancelled)
            statusCallback(statusUser, RtspLib::STATUS_STARTED, &value);
    }
    m_pending = false;
}

void CAsyncStreamStart::cancelAndJoin()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_thread.joinable())
            return;
        m_cancelled = true;
        // Moved out so that the join runs without the lock, which the worker still needs to check
        // the cancel mark.
        thread = std::move(m_thread);
    }
    if (m_pending)
        CLive555RtspClientCtrl::instance()->cancelConnects();
    thread.join();
    std::lock_guard<std::mutex> guard(m_lock);
    // Without this reset, later starts would connect but never report.
    m_cancelled = false;
}
