/*
 * Carries one stream from the DESCRIBE answer to its end. afterDescribe turns the description into
 * a MediaSession, then setupNext and afterSetup alternate until the iterator runs out and PLAY is
 * sent; afterPlay arms the end timer and reports the stream as playing. The position in this chain
 * lives in client->scs, so each answer picks up where the last one stopped. A failed DESCRIBE or
 * PLAY, the loss of the last sink and the timer all lead to shutdown.
 */
#include "strelka/CLive555RtspClientCtrl.h"

#include "strelka/CLive555H264VideoFileSink.h"
#include "strelka/CLive555UsageEnv.h"
#include "strelka/FramedSource.h"
#include "strelka/MediaSession.h"

// The steps of a stream's RTSP dialogue, each run on the stream's event loop when its answer
// comes. Failures are written through the stream's environment and end the stream.

namespace {

// The receive buffer asked for each RTP socket: bursts of large pictures must not be dropped.
constexpr unsigned kRtpReceiveBufferSize = 104857600;

// After its announced duration a stream gets this long to deliver what is still under way.
constexpr double kStreamTimerSlopSeconds = 2;

// No run-time check backs this cast: the callbacks here may be given only to commands of a
// CLive555RtspClient.
CLive555RtspClient* asClient(RTSPClient* client)
{
    return static_cast<CLive555RtspClient*>(client);
}

} // namespace

void CLive555RtspClientCtrl::shutdown(CLive555RtspClient* client)
{
    // Keeps the client alive until this call returns, even if the controller lets go of its own
    // reference. The client must already be owned by a shared_ptr.
    const ClientRef ref = client->shared_from_this();
    if (const std::shared_ptr<CLive555RtspClientCtrl> controller = client->controller()) {
        controller->shutdownStream(ref);
        return;
    }
    // The controller is gone: ending the loop is all that is left to do.
    client->setEventLoopWatch();
    client->reportSetup(CLive555RtspClient::SetupState::Ended);
}

void CLive555RtspClientCtrl::afterDescribe(RTSPClient* rtspClient, int resultCode,
                                           const std::string& resultString)
{
    CLive555RtspClient* client = asClient(rtspClient);
    CLive555UsageEnv& env = client->envir();
    if (resultCode != 0) {
        env << *client << "Failed to get a SDP description: " << resultString.c_str() << "\n";
        shutdown(client);
        return;
    }
    MediaSession* session = MediaSession::createNew(env, resultString);
    if (!session) {
        env << *client << "Failed to create a MediaSession object from the SDP description: "
            << env.getResultMsg() << "\n";
        shutdown(client);
        return;
    }
    {
        // The QoS functions read scs.session from callers' threads, so the pointer is published
        // under the lock.
        std::lock_guard<std::mutex> guard(client->lock());
        client->scs.session = session;
    }
    if (!session->hasSubsessions()) {
        env << *client << "This session has no media subsessions (i.e., no \"m=\" lines)\n";
        shutdown(client);
        return;
    }
    // Kept in the client state, not on the stack: each SETUP answer interrupts the walk and
    // setupNext resumes it.
    client->scs.iter = std::make_unique<MediaSubsessionIterator>(*session);
    setupNext(client);
}

// Sends one command per call. The loop goes round again only for a subsession that cannot be
// initiated; otherwise it returns and leaves the next step to afterSetup. Two subsessions that
// initiate give SETUP, SETUP and then PLAY.
void CLive555RtspClientCtrl::setupNext(CLive555RtspClient* client)
{
    CLive555UsageEnv& env = client->envir();
    StreamClientState& scs = client->scs;
    while ((scs.subsession = scs.iter->next()) != nullptr) {
        MediaSubsession& subsession = *scs.subsession;
        if (!client->initiate(subsession)) {
            env << *client << "Failed to initiate the \"" << subsession
                << "\" subsession: " << env.getResultMsg() << "\n";
            continue;
        }
        if (client->increaseReceiveBufferTo(subsession, kRtpReceiveBufferSize) <
            kRtpReceiveBufferSize)
            env << *client << "F*?% ... we have a problem";
        client->sendSetupCommand(subsession, &afterSetup);
        return;
    }

    // Every subsession had its turn: play the whole session.
    MediaSession& session = *scs.session;
    // A session with an absolute start time is played by its absolute times, and no duration is
    // worked out here. Otherwise play starts at 0.0 with -1.0 for an open end, and the duration in
    // seconds decides in afterPlay whether a timer is needed.
    if (!session.absStartTime().empty()) {
        client->sendPlayCommand(session, &afterPlay, session.absStartTime(), session.absEndTime(),
                                1.0f);
    } else {
        scs.duration = session.playEndTime() - session.playStartTime();
        client->sendPlayCommand(session, &afterPlay, 0.0, -1.0, 1.0f);
    }
}

void CLive555RtspClientCtrl::afterSetup(RTSPClient* rtspClient, int resultCode,
                                        const std::string& resultString)
{
    CLive555RtspClient* client = asClient(rtspClient);
    CLive555UsageEnv& env = client->envir();
    // The subsession this answer belongs to is the one setupNext left in scs, which holds because
    // no second SETUP is sent before the first is answered.
    MediaSubsession& subsession = *client->scs.subsession;
    if (resultCode != 0) {
        // One subsession that cannot be set up does not end the stream.
        env << *client << "Failed to set up the \"" << subsession
            << "\" subsession: " << resultString.c_str() << "\n";
    } else {
        if (isH264Video(subsession)) {
            CLive555H264VideoFileSink* sink = CLive555H264VideoFileSink::createNew(
                env, subsession.fmtp_spropparametersets(),
                CLive555H264VideoFileSink::kReceiveBufferSize, client->logHandler(),
                client->splitFields());
            if (sink) {
                // Done before the sink is published, so a thread that finds the sink under the
                // lock finds its callback set too.
                sink->setFrameCallback(client->frameCallback(), client->frameUser());
                std::lock_guard<std::mutex> guard(client->lock());
                subsession.sink = sink;
            }
        }
        // The end and BYE handlers receive only the subsession and reach the client through
        // miscPtr, so it is set before either can run.
        subsession.miscPtr = client;
        if (subsession.sink && subsession.readSource())
            subsession.sink->startPlaying(*subsession.readSource(), &afterSubsessionEnd,
                                          &subsession);
        if (subsession.rtcpInstance())
            subsession.rtcpInstance()->setByeHandler(&onSubsessionBye, &subsession);
    }
    setupNext(client);
}

void CLive555RtspClientCtrl::afterPlay(RTSPClient* rtspClient, int resultCode,
                                       const std::string& resultString)
{
    CLive555RtspClient* client = asClient(rtspClient);
    CLive555UsageEnv& env = client->envir();
    StreamClientState& scs = client->scs;
    if (resultCode != 0) {
        env << *client << "Failed to start playing session: " << resultString.c_str() << "\n";
        shutdown(client);
        return;
    }
    if (scs.duration > 0) {
        // A session of 30 s gets 32 s, or 32000000 microseconds, and the log line below names the
        // 32 too. A duration of zero or less sets no timer.
        scs.duration += kStreamTimerSlopSeconds;
        const int64_t microseconds = static_cast<int64_t>(scs.duration * 1000000);
        scs.streamTimerTask =
            client->scheduler().scheduleDelayedTask(microseconds, &onStreamTimer, client);
    }
    env << *client << "Started playing session";
    if (scs.duration > 0)
        env << " (for up to " << scs.duration << " seconds)";
    env << "...\n";
    client->reportSetup(CLive555RtspClient::SetupState::Playing);
}

// Reached from the sink when its source ends and from onSubsessionBye. The sink is detached under
// the lock but deleted outside it, and a repeated call finds null, which delete accepts.
void CLive555RtspClientCtrl::afterSubsessionEnd(void* clientData)
{
    auto* subsession = static_cast<MediaSubsession*>(clientData);
    auto* client = static_cast<CLive555RtspClient*>(subsession->miscPtr);
    MediaSink* sink;
    {
        // A recording call that holds the sink finishes first.
        std::lock_guard<std::mutex> guard(client->lock());
        sink = subsession->sink;
        subsession->sink = nullptr;
    }
    delete sink;

    {
        std::lock_guard<std::mutex> guard(client->lock());
        MediaSubsessionIterator iter(*client->scs.session);
        while (MediaSubsession* other = iter.next()) {
            if (other->sink)
                return;
        }
    }
    // The last sink is gone: so is the stream.
    shutdown(client);
}

void CLive555RtspClientCtrl::onSubsessionBye(void* clientData)
{
    auto* subsession = static_cast<MediaSubsession*>(clientData);
    auto* client = static_cast<CLive555RtspClient*>(subsession->miscPtr);
    client->envir() << *client << "Received RTCP \"BYE\" on \"" << *subsession
                    << "\" subsession\n";
    afterSubsessionEnd(subsession);
}

void CLive555RtspClientCtrl::onStreamTimer(void* clientData)
{
    auto* client = static_cast<CLive555RtspClient*>(clientData);
    // The task has fired, so its id is dropped before shutdown could take it for a pending one.
    client->scs.streamTimerTask = 0;
    shutdown(client);
}
