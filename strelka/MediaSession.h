#pragma once

// A stream's media as its session description lists them: one subsession per "m=" line, in
// order, with its medium, codec and format parameters, and the play range. The controller
// also hangs the run-time state of each subsession here: its sink and the reception objects
// the RTSP session gives it when it is initiated.

#include <map>
#include <memory>
#include <string>
#include <vector>

class CLive555UsageEnv;
class FramedSource;
class MediaSink;
class MediaSubsession;
class RTCPInstance;
class RTPSource;

class MediaSession {
public:
    // Null, with the environment's result message set, when `sdpDescription` is empty.
    static MediaSession* createNew(CLive555UsageEnv& env, const std::string& sdpDescription);
    // Frees the session and its subsessions; null is allowed.
    static void close(MediaSession* session);

    MediaSession(const MediaSession&) = delete;
    MediaSession& operator=(const MediaSession&) = delete;

    bool hasSubsessions() const { return !m_subsessions.empty(); }
    const std::vector<std::unique_ptr<MediaSubsession>>& subsessions() const
    {
        return m_subsessions;
    }

    // Normal play time in seconds ("a=range:npt="): the latest start and end any range names.
    double playStartTime() const { return m_playStartTime; }
    double playEndTime() const { return m_playEndTime; }
    // Absolute times ("a=range:clock="), empty when the description has none.
    const std::string& absStartTime() const { return m_absStartTime; }
    const std::string& absEndTime() const { return m_absEndTime; }

private:
    MediaSession() = default;
    ~MediaSession();
    void parse(const std::string& sdpDescription);
    void parseRange(const std::string& value);

    std::vector<std::unique_ptr<MediaSubsession>> m_subsessions;
    double m_playStartTime = 0.0;
    double m_playEndTime = 0.0;
    std::string m_absStartTime;
    std::string m_absEndTime;
};

class MediaSubsession {
public:
    MediaSubsession(const MediaSubsession&) = delete;
    MediaSubsession& operator=(const MediaSubsession&) = delete;
    ~MediaSubsession();

    // Position among the description's "m=" lines, from 0.
    unsigned index() const { return m_index; }
    const char* mediumName() const { return m_mediumName.c_str(); }
    // The payload format's encoding name in capitals ("H264"), also for static payload types.
    const char* codecName() const { return m_codecName.c_str(); }
    unsigned rtpPayloadFormat() const { return m_payloadFormat; }
    unsigned rtpTimestampFrequency() const { return m_timestampFrequency; }
    // A format parameter of "a=fmtp:" by its name in any case; empty when absent.
    std::string attrVal_str(const std::string& name) const;
    const char* fmtp_spropparametersets() const;
    double playStartTime() const { return m_playStartTime; }
    double playEndTime() const { return m_playEndTime; }

    // Set by the RTSP session when the subsession is initiated; they belong to that session
    // and live until it closes. Null before, and for a subsession that was never initiated.
    FramedSource* readSource() const { return m_readSource; }
    RTPSource* rtpSource() const { return m_rtpSource; }
    RTCPInstance* rtcpInstance() const { return m_rtcpInstance; }
    void setReceivers(FramedSource* readSource, RTPSource* rtpSource, RTCPInstance* rtcp);

    // The stream sink fed by this subsession, if any. The controller sets and clears it.
    MediaSink* sink = nullptr;
    // The client the subsession belongs to, for the handlers that only get the subsession.
    void* miscPtr = nullptr;

private:
    friend class MediaSession;
    MediaSubsession(unsigned index, std::string mediumName, unsigned payloadFormat);
    void setRtpmap(const std::string& encodingName, unsigned frequency);
    void setFmtp(const std::string& parameters);

    const unsigned m_index;
    const std::string m_mediumName;
    const unsigned m_payloadFormat;
    std::string m_codecName;
    unsigned m_timestampFrequency = 0;
    std::map<std::string, std::string> m_attributes;
    std::string m_spropParameterSets;
    double m_playStartTime = 0.0;
    double m_playEndTime = 0.0;
    FramedSource* m_readSource = nullptr;
    RTPSource* m_rtpSource = nullptr;
    RTCPInstance* m_rtcpInstance = nullptr;
};

// Walks a session's subsessions in order.
class MediaSubsessionIterator {
public:
    explicit MediaSubsessionIterator(const MediaSession& session)
        : m_session(session)
    {
    }
    // The next subsession, or null after the last.
    MediaSubsession* next();
    void reset() { m_next = 0; }

private:
    const MediaSession& m_session;
    size_t m_next = 0;
};
