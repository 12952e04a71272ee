/*
 * Builds a client around a session from the factory, runs the environment's scheduler on the
 * client's own thread and winds both down again. createNew() starts that thread as its last step;
 * closeClient() sets the watch variable, waits for the loop, then frees the session and state.
 * Three mutexes split what the threads share: m_lock covers the session, its sinks and m_closed,
 * m_setupLock the set-up state, and m_loopLock the flag that says the loop still runs.
 */
#include "strelka/CLive555RtspClient.h"

#include "platform/sys/debugLog.h"
#include "strelka/CLive555H264VideoFileSink.h"
#include "strelka/CLive555UsageEnv.h"
#include "strelka/MediaSession.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

void StreamClientState::clear()
{
    iter.reset();
    subsession = nullptr;
    // The null session left by the first call keeps a later one, such as the destructor's after
    // closeClient(), off the scheduler, which may be freed by then.
    if (session) {
        if (scheduler)
            scheduler->unscheduleDelayedTask(streamTimerTask);
        MediaSession::close(session);
        session = nullptr;
    }
}

CLive555RtspClient* CLive555RtspClient::createNew(
    CLive555UsageEnv& env, const std::string& url, int verbosityLevel,
    const char* applicationName, unsigned tunnelOverHTTPPortNum, RtspLib::_cbFrame frameCallback,
    void* frameUser, CLogHandler* logHandler, bool splitFields,
    const CRtspSessionFactory& sessionFactory)
{
    // Nothing here dumps the RTSP dialogue or tunnels it through HTTP.
    (void)verbosityLevel;
    (void)tunnelOverHTTPPortNum;
    if (!env.taskScheduler() || !sessionFactory) {
        env.setResultMsg("the stream has no event loop");
        return nullptr;
    }
    std::unique_ptr<CRtspSession> session =
        sessionFactory(url, applicationName ? applicationName : "", *env.taskScheduler(), env);
    if (!session)
        return nullptr;
    CLive555RtspClient* client;
    try {
        client = new CLive555RtspClient(env, url, std::move(session), frameCallback, frameUser,
                                        logHandler, splitFields);
    } catch (const std::bad_alloc&) {
        env.setResultMsg("out of memory");
        return nullptr;
    }
    // Comes last because the new thread works on this object at once. On failure no thread exists,
    // so the delete below has nothing to wait for.
    if (!client->startEventLoop()) {
        env.setResultMsg("cannot start the event-loop thread");
        delete client;
        return nullptr;
    }
    return client;
}

void CLive555RtspClient::close(CLive555RtspClient* client)
{
    if (client)
        client->closeClient();
}

CLive555RtspClient::CLive555RtspClient(CLive555UsageEnv& env, const std::string& url,
                                       std::unique_ptr<CRtspSession> session,
                                       RtspLib::_cbFrame frameCallback, void* frameUser,
                                       CLogHandler* logHandler, bool splitFields)
    : RTSPClient(env, url, std::move(session))
    , m_scheduler(*env.taskScheduler())
    , m_frameCallback(frameCallback)
    , m_frameUser(frameUser)
    , m_splitFields(splitFields)
    , m_logHandler(logHandler)
{
    scs.scheduler = &m_scheduler;
}

CLive555RtspClient::~CLive555RtspClient()
{
    // A client that was never closed still has its loop thread; it must not outlive us.
    if (m_eventLoopThread.joinable()) {
        setEventLoopWatch();
        // Destroying a std::thread that is still joinable terminates the process, so a loop that
        // cannot be joined is detached.
        if (onEventLoopThread() || !joinEventLoop(std::chrono::seconds(60)))
            m_eventLoopThread.detach();
    }
}

void CLive555RtspClient::closeClient()
{
    {
        // Released before the wait below: a handler that needs this lock would otherwise block the
        // very loop being waited for.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_closed)
            return;
    }
    envir() << "CLive555RtspClient::~CLive555RtspClient() called!\n";
    setEventLoopWatch();
    if (!onEventLoopThread())
        joinEventLoop(std::chrono::seconds(60));
    bool measuring;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        measuring = m_qosRecords != nullptr;
    }
    if (measuring)
        qosTraceResult();
    // The controller closes only clients whose loop has ended; a loop that would not end is
    // left running on its own.
    if (m_eventLoopThread.joinable())
        m_eventLoopThread.detach();
    // Changes nothing once the stream has reported Playing; it wakes a connect that is still
    // Pending.
    reportSetup(SetupState::Ended);
    // The reception ends before the state it feeds goes.
    closeSession();
    std::lock_guard<std::mutex> guard(m_lock);
    // State and flag change under one lock, so toggleDecoding() sees either a whole session or a
    // closed client.
    scs.clear();
    m_closed = true;
}

bool CLive555RtspClient::startEventLoop()
{
    {
        // Set before the thread starts: a loop that ended quickly would otherwise store false
        // first, and a late true would make joinEventLoop() wait out its time.
        std::lock_guard<std::mutex> guard(m_loopLock);
        m_loopRunning = true;
    }
    try {
        m_eventLoopThread = std::thread(&CLive555RtspClient::eventLoop, this);
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> guard(m_loopLock);
        m_loopRunning = false;
        return false;
    }
    return true;
}

void CLive555RtspClient::eventLoop()
{
    m_scheduler.doEventLoop(&m_eventLoopWatchVariable);
    {
        std::lock_guard<std::mutex> guard(m_loopLock);
        m_loopRunning = false;
    }
    m_loopEnded.notify_all();
}

bool CLive555RtspClient::onEventLoopThread() const
{
    return m_eventLoopThread.get_id() == std::this_thread::get_id();
}

// std::thread has no timed join, so this waits for eventLoop() to clear m_loopRunning and joins
// only then. After a timeout the thread stays joinable for another try; after a successful join a
// further call answers true at once.
bool CLive555RtspClient::joinEventLoop(std::chrono::milliseconds wait)
{
    if (onEventLoopThread())
        return false;
    std::unique_lock<std::mutex> guard(m_loopLock);
    if (!m_loopEnded.wait_for(guard, wait, [this] { return !m_loopRunning; }))
        return false;
    guard.unlock();
    if (m_eventLoopThread.joinable())
        m_eventLoopThread.join();
    return true;
}

void CLive555RtspClient::reportSetup(SetupState state)
{
    {
        std::lock_guard<std::mutex> guard(m_setupLock);
        if (m_setupState != SetupState::Pending)
            return;
        m_setupState = state;
    }
    m_setupCondition.notify_all();
}

CLive555RtspClient::SetupState
CLive555RtspClient::waitForSetup(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> guard(m_setupLock);
    // The predicate is tested before sleeping, so a report made before this call is not missed.
    m_setupCondition.wait_until(guard, deadline,
                                [this] { return m_setupState != SetupState::Pending; });
    return m_setupState;
}

int CLive555RtspClient::toggleDecoding(bool on)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed || !scs.session)
        return RtspLib::RET_OK;
    MediaSubsessionIterator iter(*scs.session);
    while (MediaSubsession* subsession = iter.next()) {
        std::printf("media: name=%s, codec=%s\r\n", subsession->mediumName(),
                    subsession->codecName());
        platform::debugLog("strelka", "media: name=%s, codec=%s", subsession->mediumName(),
                           subsession->codecName());
        // The cast below rests on this test. A subsession that fails it has still been listed
        // above.
        if (std::strcmp(subsession->mediumName(), "video") != 0 ||
            std::strcmp(subsession->codecName(), "H264") != 0 || !subsession->sink)
            continue;
        static_cast<CLive555H264VideoFileSink*>(subsession->sink)->setDecoding(on);
    }
    std::fflush(stdout);
    return RtspLib::RET_OK;
}
