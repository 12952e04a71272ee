#pragma once

// The library's stream controller: one RTSP client per live stream, under stream ids counted
// from 1. It drives each stream's RTSP dialogue (DESCRIBE, SETUP of each subsession, PLAY),
// gives the H.264 video subsession its sink, waits until the stream plays before it answers,
// forwards the facade's recording, quality and decoding calls, and tears streams down.
//
// Handlers run on each client's event loop. The stream table, the id counter and the log
// handler are shared by all callers under the controller lock. Clients are shared: a caller
// that looked one up keeps it alive, and a closed client answers without effect.

#include "strelka/CLive555RtspClient.h"
#include "strelka/CRtspSession.h"
#include "strelka/RtspLibTypes.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CLive555H264VideoFileSink;
class CLogHandler;
class RTSPClient;

class CLive555RtspClientCtrl : public std::enable_shared_from_this<CLive555RtspClientCtrl> {
public:
    using ClientRef = std::shared_ptr<CLive555RtspClient>;

    struct Timing {
        // How long a connect waits for PLAY.
        std::chrono::milliseconds setupWait{60000};
        // How long a shutdown waits for a stream's event loop.
        std::chrono::milliseconds loopJoinWait{60000};
    };

    // The library's controller, made on first use.
    static std::shared_ptr<CLive555RtspClientCtrl> instance();
    // Stops every stream and drops the controller; the next use makes a new one, counting ids
    // from 1 and without a log handler.
    static void teardown();

    // Public for tests, which give a scripted session and shorter waits; the library makes its
    // controller through instance().
    static std::shared_ptr<CLive555RtspClientCtrl> createNew(CRtspSessionFactory sessionFactory,
                                                             Timing timing);
    ~CLive555RtspClientCtrl();
    CLive555RtspClientCtrl(const CLive555RtspClientCtrl&) = delete;
    CLive555RtspClientCtrl& operator=(const CLive555RtspClientCtrl&) = delete;

    // Not owned: the facade instance's record, which outlives the streams.
    void setLogHandler(CLogHandler* handler);

    // The stream's id once it plays; 0 when it failed or did not play in time (it is torn
    // down then, since the caller has no id to stop it with).
    uint64_t connectToUrl(const char* url, RtspLib::_cbFrame frameCallback, void* frameUser,
                          bool splitFields);
    ClientRef lookup(uint64_t id) const;
    // From outside the event loop: stops the loop, closes the sinks, the client and its
    // environment, and drops the stream from the table. From inside: stops the loop only.
    void shutdownStream(const ClientRef& client);
    int recordingStart(const ClientRef& client, const char* fileName);
    int recordingStop(const ClientRef& client);
    int qosStartMeasurement(uint64_t id);
    int qosTraceResult(uint64_t id);
    int toggleDecoding(uint64_t id, bool on);

    // Wakes every connect that still waits, with no id: the library is shutting down.
    void cancelConnects();
    // Stops every stream.
    void shutdownAll();

    size_t streamCount() const;

private:
    CLive555RtspClientCtrl(CRtspSessionFactory sessionFactory, Timing timing);

    CLogHandler* logHandler() const;
    bool stopLive555(CLive555RtspClient& client);
    void closeStream(const ClientRef& client);
    void forget(const ClientRef& client);
    static void shutdown(CLive555RtspClient* client);

    // Only the stream's H.264 video subsession gets a sink: it is what the stream decodes and
    // records.
    static bool isH264Video(const MediaSubsession& subsession);
    // That subsession's sink; none before it was set up. The caller holds the client's lock.
    static CLive555H264VideoFileSink* videoSink(const CLive555RtspClient& client);

    // Response handlers, on the client's event loop.
    static void afterDescribe(RTSPClient* client, int resultCode, const std::string& resultString);
    static void setupNext(CLive555RtspClient* client);
    static void afterSetup(RTSPClient* client, int resultCode, const std::string& resultString);
    static void afterPlay(RTSPClient* client, int resultCode, const std::string& resultString);
    static void afterSubsessionEnd(void* clientData);
    static void onSubsessionBye(void* clientData);
    static void onStreamTimer(void* clientData);

    const CRtspSessionFactory m_sessionFactory;
    const Timing m_timing;

    mutable std::mutex m_lock;
    std::map<uint64_t, ClientRef> m_streams;
    uint64_t m_lastId = 0;
    CLogHandler* m_logHandler = nullptr;
    bool m_cancelled = false;
    bool m_tornDown = false;
};
