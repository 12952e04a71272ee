#pragma once

// One live stream's RTSP client. Besides the RTSP side it keeps the stream's state, the
// caller's frame callback for the sink, the set-up condition the connect call waits on, the
// event-loop thread that runs every handler of the stream, the reception-quality measurement
// and the switch for decoding the H.264 video.
//
// The controller creates, drives and closes clients; the facade reaches them by stream id.
// Callers' threads and the event loop share the stream's session, its sinks and the quality
// records under the client lock.

#include "strelka/BasicTaskScheduler.h"
#include "strelka/CQoSMeasurementRecord.h"
#include "strelka/MediaSession.h"
#include "strelka/RTSPClient.h"
#include "strelka/RtspLibTypes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CLogHandler;

// The stream's RTSP state.
class StreamClientState {
public:
    StreamClientState() = default;
    StreamClientState(const StreamClientState&) = delete;
    StreamClientState& operator=(const StreamClientState&) = delete;
    ~StreamClientState() { clear(); }
    // Deletes the iterator; with a session, unschedules the stream timer and closes it.
    void clear();

    std::unique_ptr<MediaSubsessionIterator> iter;
    // Owned; set on the event loop under the client lock.
    MediaSession* session = nullptr;
    MediaSubsession* subsession = nullptr;
    BasicTaskScheduler::TaskToken streamTimerTask = 0;
    double duration = 0.0;
    // Where the stream timer lives; set with the client.
    BasicTaskScheduler* scheduler = nullptr;
};

class CLive555RtspClientCtrl;

class CLive555RtspClient : public RTSPClient,
                           public std::enable_shared_from_this<CLive555RtspClient> {
public:
    // How the set-up wait ended.
    enum class SetupState {
        // Still waiting: the wait timed out.
        Pending,
        // The PLAY response came.
        Playing,
        // The stream's event loop stopped before it played.
        Ended,
        // The library is shutting down.
        Cancelled,
    };

    static constexpr unsigned kQosIntervalMs = 50;

    // Starts the client's event-loop thread on the environment's scheduler. `logHandler` is
    // not owned and must outlive the client. Null, with the environment's result message set,
    // when the session or the thread cannot be made. The caller deletes the client, after
    // close().
    static CLive555RtspClient* createNew(CLive555UsageEnv& env, const std::string& url,
                                         int verbosityLevel, const char* applicationName,
                                         unsigned tunnelOverHTTPPortNum,
                                         RtspLib::_cbFrame frameCallback, void* frameUser,
                                         CLogHandler* logHandler, bool splitFields,
                                         const CRtspSessionFactory& sessionFactory);
    // Closes the client: ends its loop, reports a running measurement, wakes a waiting connect
    // and closes its session and state. Afterwards the client answers every call without
    // touching its environment or scheduler, which the controller then frees; the object
    // itself goes with its last reference.
    static void close(CLive555RtspClient* client);
    ~CLive555RtspClient() override;

    int toggleDecoding(bool on);
    // 0, or 1 when the stream has no media session yet.
    int qosStartMeasurement();
    int qosTraceResult();

    // The event loop: setting the watch variable ends it. A wait on the loop's own thread
    // answers false at once.
    void setEventLoopWatch() { m_eventLoopWatchVariable = 1; }
    bool joinEventLoop(std::chrono::milliseconds wait);
    bool onEventLoopThread() const;

    // The set-up condition: the PLAY handler reports Playing; a loop that stops and the
    // library's shutdown end the wait with Ended or Cancelled. Only the first report counts.
    void reportSetup(SetupState state);
    // Waits until something was reported or the deadline passed (then Pending).
    SetupState waitForSetup(std::chrono::steady_clock::time_point deadline);

    // Guards what callers' threads share with the event loop: the session pointer, the
    // subsessions' sinks and the quality records.
    std::mutex& lock() const { return m_lock; }
    // Under the client lock: true once close() ran.
    bool closed() const { return m_closed; }
    // Held through a shutdown from outside the event loop, so two never overlap.
    std::mutex& shutdownLock() { return m_shutdownLock; }

    // The controller that drives the client, if it still exists.
    std::shared_ptr<CLive555RtspClientCtrl> controller() const { return m_controller.lock(); }
    void setController(std::weak_ptr<CLive555RtspClientCtrl> controller)
    {
        m_controller = std::move(controller);
    }

    StreamClientState scs;
    RtspLib::_cbFrame frameCallback() const { return m_frameCallback; }
    void* frameUser() const { return m_frameUser; }
    bool splitFields() const { return m_splitFields; }
    CLogHandler* logHandler() const { return m_logHandler; }
    BasicTaskScheduler& scheduler() const { return m_scheduler; }

protected:
    CLive555RtspClient(CLive555UsageEnv& env, const std::string& url,
                       std::unique_ptr<CRtspSession> session, RtspLib::_cbFrame frameCallback,
                       void* frameUser, CLogHandler* logHandler, bool splitFields);

private:
    void closeClient();
    bool startEventLoop();
    void eventLoop();

    static void sampleQos(void* clientData);
    void sampleQos();
    // Under the client lock.
    void scheduleNextQosMeasurement();
    void endQosMeasurement();
    std::vector<std::string> qosReport() const;

    BasicTaskScheduler& m_scheduler;

    RtspLib::_cbFrame m_frameCallback;
    void* m_frameUser;
    const bool m_splitFields;

    std::mutex m_setupLock;
    std::condition_variable m_setupCondition;
    SetupState m_setupState = SetupState::Pending;

    CLogHandler* m_logHandler;

    std::weak_ptr<CLive555RtspClientCtrl> m_controller;
    std::mutex m_shutdownLock;

    mutable std::mutex m_lock;
    bool m_closed = false;
    // Under the client lock.
    std::unique_ptr<CQoSMeasurementRecord> m_qosRecords;
    const unsigned m_qosMeasurementIntervalMS = kQosIntervalMs;
    BasicTaskScheduler::TaskToken m_qosMeasurementTask = 0;
    // Monotonic microseconds.
    int64_t m_nextQosMeasurementUSecs = 0;

    std::atomic<char> m_eventLoopWatchVariable{0};
    std::thread m_eventLoopThread;
    std::mutex m_loopLock;
    std::condition_variable m_loopEnded;
    bool m_loopRunning = false;
};
