/*
 * Keeps the live streams in a table by id and takes each through its life. connectToUrl() builds
 * scheduler, environment and client, enters the client in the table, posts DESCRIBE to its loop
 * and sleeps until a set-up state is reported. shutdownStream() stops the loop, and only when that
 * succeeds does closeStream() free the sinks, session, environment and scheduler and drop the
 * entry. Recording calls reach the sink under the client's lock, which is also where closeStream()
 * takes the sink away. The controller's own lock is not held while a stream shuts down, because
 * forget() needs it.
 */
#include "strelka/CLive555RtspClientCtrl.h"

#include "strelka/CGstRtspSession.h"
#include "strelka/CLive555H264VideoFileSink.h"
#include "strelka/CLive555UsageEnv.h"
#include "strelka/CLogHandler.h"
#include "strelka/MediaSession.h"
#include "strelka/rtspUrl.h"

#include <cstring>
#include <vector>

namespace {

// The library's controller, made on first use and dropped by the facade's destructor. The
// holder itself is never destroyed: a caller that never destroyed its facade must not have its
// streams joined while the process exits.
std::mutex instanceLock;
// Call with instanceLock held, as the returned reference is both read and replaced by callers.
std::shared_ptr<CLive555RtspClientCtrl>& theInstance()
{
    static auto* instance = new std::shared_ptr<CLive555RtspClientCtrl>;
    return *instance;
}

// Streams whose event loop would not stop: they can be neither closed nor freed, so they stay
// here for the life of the process instead of in a table that is being emptied.
std::mutex abandonedLock;
std::vector<std::shared_ptr<CLive555RtspClient>>& abandoned()
{
    static auto* streams = new std::vector<std::shared_ptr<CLive555RtspClient>>;
    return *streams;
}

} // namespace

bool CLive555RtspClientCtrl::isH264Video(const MediaSubsession& subsession)
{
    return std::strcmp(subsession.mediumName(), "video") == 0 &&
           std::strcmp(subsession.codecName(), "H264") == 0;
}

CLive555H264VideoFileSink* CLive555RtspClientCtrl::videoSink(const CLive555RtspClient& client)
{
    if (!client.scs.session)
        return nullptr;
    MediaSubsessionIterator iter(*client.scs.session);
    // The first match wins: with two H.264 video subsessions that have sinks, a recording runs on
    // the first only.
    while (MediaSubsession* subsession = iter.next()) {
        if (subsession->sink && isH264Video(*subsession))
            return static_cast<CLive555H264VideoFileSink*>(subsession->sink);
    }
    return nullptr;
}

std::shared_ptr<CLive555RtspClientCtrl> CLive555RtspClientCtrl::instance()
{
    std::lock_guard<std::mutex> guard(instanceLock);
    if (!theInstance())
        theInstance() = createNew(&createGstRtspSession, Timing{});
    return theInstance();
}

void CLive555RtspClientCtrl::teardown()
{
    std::shared_ptr<CLive555RtspClientCtrl> controller;
    {
        std::lock_guard<std::mutex> guard(instanceLock);
        // Moving the pointer out leaves the holder empty, and the streams are then stopped without
        // instanceLock. A thread that calls instance() meanwhile gets a new controller instead of
        // waiting for the shutdown.
        controller = std::move(theInstance());
    }
    if (controller)
        controller->shutdownAll();
}

std::shared_ptr<CLive555RtspClientCtrl>
CLive555RtspClientCtrl::createNew(CRtspSessionFactory sessionFactory, Timing timing)
{
    // std::make_shared cannot reach the private constructor. The shared_ptr has to exist before
    // connectToUrl() runs, since weak_from_this() yields an empty pointer without one.
    return std::shared_ptr<CLive555RtspClientCtrl>(
        new CLive555RtspClientCtrl(std::move(sessionFactory), timing));
}

CLive555RtspClientCtrl::CLive555RtspClientCtrl(CRtspSessionFactory sessionFactory, Timing timing)
    : m_sessionFactory(std::move(sessionFactory))
    , m_timing(timing)
{
}

CLive555RtspClientCtrl::~CLive555RtspClientCtrl()
{
    // Does nothing after teardown(), which has already set m_tornDown; for a controller dropped in
    // any other way this is what stops its streams.
    shutdownAll();
}

void CLive555RtspClientCtrl::setLogHandler(CLogHandler* handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_logHandler = handler;
}

CLogHandler* CLive555RtspClientCtrl::logHandler() const
{
    // The mutex is not recursive, so code that already holds m_lock must not call this.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_logHandler;
}

CLive555RtspClientCtrl::ClientRef CLive555RtspClientCtrl::lookup(uint64_t id) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_streams.find(id);
    return it == m_streams.end() ? nullptr : it->second;
}

size_t CLive555RtspClientCtrl::streamCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_streams.size();
}

uint64_t CLive555RtspClientCtrl::connectToUrl(const char* url, RtspLib::_cbFrame frameCallback,
                                              void* frameUser, bool splitFields)
{
    const std::string address = url ? url : "";
    // The log lines use this form of the address; the client gets the full one.
    const std::string shown = rtspUrl::masked(address);
    CLogHandler* handler = logHandler();
    log(handler, 20, "CLive555RtspClientCtrl::connectToUrl(%s) called!\n", shown.c_str());

    BasicTaskScheduler* scheduler = BasicTaskScheduler::createNew(10000);
    CLive555UsageEnv* env = CLive555UsageEnv::createNew(handler, scheduler);
    ClientRef client(CLive555RtspClient::createNew(*env, address, 0, "DummyName", 0,
                                                   frameCallback, frameUser, handler,
                                                   splitFields, m_sessionFactory));
    if (!client) {
        *env << "Failed to create a RTSP client for URL \"" << shown.c_str()
             << "\": " << env->getResultMsg() << "\n";
        // No loop thread is running at this point, so nothing has to be stopped. The environment
        // was built on the scheduler and goes before it.
        env->reclaim();
        delete scheduler;
        return 0;
    }
    client->setController(weak_from_this());

    uint64_t id;
    {
        // Entering the stream and testing m_cancelled under one lock leaves no gap:
        // cancelConnects() either finds the stream in the table or has set the flag before this
        // test.
        std::lock_guard<std::mutex> guard(m_lock);
        // Incremented before use, so the first stream gets 1 and 0 stays free to mean failure.
        id = ++m_lastId;
        m_streams[id] = client;
        if (m_cancelled)
            client->reportSetup(CLive555RtspClient::SetupState::Cancelled);
    }
    // DESCRIBE leaves from the event loop, like every later request of the stream.
    CLive555RtspClient* raw = client.get();
    client->scheduler().post([raw] { raw->sendDescribeCommand(&afterDescribe); });

    const CLive555RtspClient::SetupState state =
        client->waitForSetup(std::chrono::steady_clock::now() + m_timing.setupWait);
    uint64_t result = 0;
    if (state == CLive555RtspClient::SetupState::Playing) {
        // Another thread may have shut the stream down between the PLAY report and this line; its
        // id is then gone from the table and the answer is 0.
        result = lookup(id) == client ? id : 0;
    } else {
        // Failed, ended, timed out or cancelled: nobody could stop it later.
        shutdownStream(client);
    }
    log(handler, 20, "CLive555RtspClientCtrl::connectToUrl(%s) finished!\n", shown.c_str());
    return result;
}

// Answers true only when the loop's thread has ended, which closeStream() requires. On the loop's
// own thread the join answers false at once. A connect woken here with Ended calls
// shutdownStream() itself: it either finds the client already closed or does the closing that a
// handler could not.
bool CLive555RtspClientCtrl::stopLive555(CLive555RtspClient& client)
{
    CLive555UsageEnv& env = client.envir();
    env << "CLive555RtspClientCtrl::stopLive555() called\n";
    client.setEventLoopWatch();
    // Whoever waits for this stream to play waits no longer.
    client.reportSetup(CLive555RtspClient::SetupState::Ended);
    const bool stopped = client.joinEventLoop(m_timing.loopJoinWait);
    env << "CLive555RtspClientCtrl::stopLive555() finisehd with " << (stopped ? "true" : "false")
        << "\n";
    return stopped;
}

void CLive555RtspClientCtrl::shutdownStream(const ClientRef& client)
{
    CLogHandler* handler = logHandler();
    if (!client) {
        log(handler, 0, "CLive555RtspClientCtrl::shutdownStream() -> pointer null!\n");
        log(handler, 20, "CLive555RtspClientCtrl::shutdownStream() finished!\n");
        return;
    }
    log(handler, 20, "CLive555RtspClientCtrl::shutdownStream() called!\n");
    if (client->onEventLoopThread()) {
        // A handler asked: the loop ends after it, and the stream stays until a shutdown from
        // another thread.
        stopLive555(*client);
    } else {
        // A second shutdown waits here until the first is done, then reads closed as true. It must
        // not go on to stopLive555(), which writes to an environment already freed.
        std::lock_guard<std::mutex> once(client->shutdownLock());
        bool closed;
        {
            std::lock_guard<std::mutex> guard(client->lock());
            closed = client->closed();
        }
        // When the loop does not stop in time nothing is freed and the stream stays in the table,
        // so a later shutdown can try again.
        if (!closed && stopLive555(*client))
            closeStream(client);
    }
    log(handler, 20, "CLive555RtspClientCtrl::shutdownStream() finished!\n");
}

void CLive555RtspClientCtrl::closeStream(const ClientRef& client)
{
    // The event loop has ended: nothing but callers' threads can touch the sinks now.
    std::vector<MediaSink*> sinks;
    MediaSession* session;
    {
        std::lock_guard<std::mutex> guard(client->lock());
        session = client->scs.session;
        if (session) {
            MediaSubsessionIterator iter(*session);
            while (MediaSubsession* subsession = iter.next()) {
                if (!subsession->sink)
                    continue;
                sinks.push_back(subsession->sink);
                // Cleared under the client's lock, so a recording call either finishes with the
                // sink before this point or finds none afterwards. That allows the deletes below
                // to run without the lock.
                subsession->sink = nullptr;
                if (subsession->rtcpInstance())
                    subsession->rtcpInstance()->setByeHandler(nullptr, nullptr);
            }
        }
    }
    for (MediaSink* sink : sinks)
        delete sink;
    // The sinks came out of the session, so a list that is not empty also proves the pointer is
    // not null.
    if (!sinks.empty())
        client->sendTeardownCommand(*session);

    CLive555UsageEnv& env = client->envir();
    BasicTaskScheduler& scheduler = client->scheduler();
    env << *client << "Closing the stream.\n";
    // The order matters: closing the client unschedules the stream timer, which needs the
    // scheduler, so the environment and scheduler are freed only afterwards. Both references were
    // fetched beforehand.
    CLive555RtspClient::close(client.get());
    env.reclaim();
    delete &scheduler;
    forget(client);
}

void CLive555RtspClientCtrl::forget(const ClientRef& client)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The caller has the client but not its id, hence the search by value. A stream that is no
    // longer in the table is no error.
    for (auto it = m_streams.begin(); it != m_streams.end(); ++it) {
        if (it->second == client) {
            m_streams.erase(it);
            return;
        }
    }
}

int CLive555RtspClientCtrl::recordingStart(const ClientRef& client, const char* fileName)
{
    CLogHandler* handler = logHandler();
    log(handler, 20, "CLive555RtspClientCtrl::recordingStart() called!\n");
    int result = RtspLib::RET_OK;
    if (client) {
        // Held for the whole call, so closeStream() cannot take and delete the sink in the middle
        // of it. Without a client or a video sink the answer is still RET_OK, and no file is made.
        std::lock_guard<std::mutex> guard(client->lock());
        if (CLive555H264VideoFileSink* sink = videoSink(*client))
            result = sink->recordingStart(fileName);
    }
    log(handler, 20, "CLive555RtspClientCtrl::recordingStart() finished!\n");
    return result;
}

int CLive555RtspClientCtrl::recordingStop(const ClientRef& client)
{
    log(logHandler(), 20, "CLive555RtspClientCtrl::recordingStop() called!\n");
    int result = RtspLib::RET_OK;
    if (client) {
        std::lock_guard<std::mutex> guard(client->lock());
        if (CLive555H264VideoFileSink* sink = videoSink(*client))
            result = sink->recordingStop();
    }
    return result;
}

int CLive555RtspClientCtrl::qosStartMeasurement(uint64_t id)
{
    // The copied reference keeps the client alive during the call even if another thread shuts the
    // stream down and drops it from the table.
    const ClientRef client = lookup(id);
    return client ? client->qosStartMeasurement() : RtspLib::RET_NO_STREAM;
}

int CLive555RtspClientCtrl::qosTraceResult(uint64_t id)
{
    const ClientRef client = lookup(id);
    return client ? client->qosTraceResult() : RtspLib::RET_NO_STREAM;
}

int CLive555RtspClientCtrl::toggleDecoding(uint64_t id, bool on)
{
    const ClientRef client = lookup(id);
    return client ? client->toggleDecoding(on) : RtspLib::RET_NO_STREAM;
}

void CLive555RtspClientCtrl::cancelConnects()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The flag stays set, so a connect that enters its stream later is cancelled as well. Streams
    // that already play ignore the report.
    m_cancelled = true;
    for (auto& stream : m_streams)
        stream.second->reportSetup(CLive555RtspClient::SetupState::Cancelled);
}

void CLive555RtspClientCtrl::shutdownAll()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_tornDown)
            return;
        m_tornDown = true;
    }
    log(logHandler(), 0, "CLive555RtspClientCtrl::~CLive555RtspClientCtrl() called\n");
    // Each pass starts again from the table's first entry, since closeStream() erases entries and
    // would invalidate a kept iterator. With streams 1 and 2, where only 2 hangs: the first pass
    // closes 1 and forget() removes it; the second times out on 2, finds it still first and moves
    // it to the abandoned list; the third sees an empty table and ends.
    for (;;) {
        ClientRef first;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_streams.empty())
                break;
            first = m_streams.begin()->second;
        }
        shutdownStream(first);
        // A stream whose loop would not stop stays alive, but out of the table, so the
        // teardown ends.
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_streams.empty() && m_streams.begin()->second == first) {
            m_streams.erase(m_streams.begin());
            std::lock_guard<std::mutex> keep(abandonedLock);
            abandoned().push_back(first);
        }
    }
}
