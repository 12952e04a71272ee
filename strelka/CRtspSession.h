#pragma once

// One stream's RTSP dialogue with its encoder and the reception of its media, as the RTSP
// client drives it: DESCRIBE, initiating and SETUP of each subsession in turn, PLAY, TEARDOWN.
// Each request answers through its handler, and every answer, every NAL unit and every BYE
// reaches the stream's event loop (BasicTaskScheduler) and runs there. The machinery under it
// is a detail of the implementation; tests drive the client with a scripted session.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class BasicTaskScheduler;
class CLive555UsageEnv;
class MediaSession;
class MediaSubsession;

// What one subsession received so far.
struct RTPReceptionStats {
    double totNumKBytesReceived = 0.0;
    uint32_t totNumPacketsReceived = 0;
    // From the first sequence number received to the highest.
    uint32_t totNumPacketsExpected = 0;
    // Gaps between arriving packets.
    int64_t minInterPacketGapUS = 0;
    int64_t maxInterPacketGapUS = 0;
    int64_t totalInterPacketGapsUS = 0;
};

// The RTP reception of one subsession.
class RTPSource {
public:
    virtual ~RTPSource() = default;
    // False while nothing has been received. Any thread may ask.
    virtual bool receptionStats(RTPReceptionStats& stats) const = 0;
};

// The RTCP side of one subsession: it reports the sender's BYE.
class RTCPInstance {
public:
    using ByeHandler = void(void* clientData);
    virtual ~RTCPInstance() = default;
    // The handler runs on the event loop; null removes it.
    virtual void setByeHandler(ByeHandler* handler, void* clientData) = 0;
};

class CRtspSession {
public:
    // resultCode 0 for success; resultString the session description after a DESCRIBE,
    // otherwise the reason of a failure. Handlers run on the event loop.
    using ResponseHandler = std::function<void(int resultCode, const std::string& resultString)>;

    virtual ~CRtspSession() = default;

    virtual void sendDescribe(ResponseHandler handler) = 0;

    // Prepares the reception of a subsession and hands it its receivers (MediaSubsession::
    // setReceivers). False, with the environment's result message set, when it cannot.
    virtual bool initiate(MediaSubsession& subsession) = 0;
    // Asks for an RTP receive buffer of `size` bytes; answers the size the system grants.
    virtual unsigned increaseReceiveBufferTo(MediaSubsession& subsession, unsigned size) = 0;
    // Streams arrive over UDP, unicast.
    virtual void sendSetup(MediaSubsession& subsession, ResponseHandler handler) = 0;

    // The whole session from `start` to `end` seconds (-1: to its end), or between absolute
    // times when the description gives them (empty otherwise).
    virtual void sendPlay(MediaSession& session, double start, double end, float scale,
                          const std::string& absStart, const std::string& absEnd,
                          ResponseHandler handler) = 0;
    // Without an answer: the stream is being closed.
    virtual void sendTeardown(MediaSession& session) = 0;
};

// Makes the session of one stream. The session posts its answers to `scheduler` and writes
// through `env`; both outlive it. `applicationName` is the user agent it announces. Null, with
// the environment's result message set, when no session can be made.
using CRtspSessionFactory = std::function<std::unique_ptr<CRtspSession>(
    const std::string& url, const std::string& applicationName, BasicTaskScheduler& scheduler,
    CLive555UsageEnv& env)>;
