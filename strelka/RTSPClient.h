#pragma once

// The RTSP side of one stream: its URL, its environment and the session that talks to the
// encoder. Requests answer through static handlers that get the client back; they run on the
// stream's event loop.

#include "strelka/CRtspSession.h"

#include <memory>
#include <string>

class CLive555UsageEnv;
class MediaSession;
class MediaSubsession;

class RTSPClient {
public:
    using responseHandler = void(RTSPClient* client, int resultCode,
                                 const std::string& resultString);

    RTSPClient(const RTSPClient&) = delete;
    RTSPClient& operator=(const RTSPClient&) = delete;

    CLive555UsageEnv& envir() const { return m_env; }
    const std::string& url() const { return m_url; }

    void sendDescribeCommand(responseHandler* handler);
    bool initiate(MediaSubsession& subsession);
    unsigned increaseReceiveBufferTo(MediaSubsession& subsession, unsigned size);
    void sendSetupCommand(MediaSubsession& subsession, responseHandler* handler);
    void sendPlayCommand(MediaSession& session, responseHandler* handler, double start,
                         double end, float scale);
    void sendPlayCommand(MediaSession& session, responseHandler* handler,
                         const std::string& absStart, const std::string& absEnd, float scale);
    void sendTeardownCommand(MediaSession& session);

protected:
    // Takes ownership of `session`. `env` is not owned and must outlive the client.
    RTSPClient(CLive555UsageEnv& env, const std::string& url,
               std::unique_ptr<CRtspSession> session);
    // Closes the session: no answer arrives after this.
    virtual ~RTSPClient();

    // Ends the dialogue and the reception ahead of the destructor.
    void closeSession() { m_session.reset(); }

private:
    CRtspSession::ResponseHandler bind(responseHandler* handler);

    CLive555UsageEnv& m_env;
    const std::string m_url;
    std::unique_ptr<CRtspSession> m_session;
};

// Writes the stream prefix of a line: [URL:"<url>"]: , with the password masked.
CLive555UsageEnv& operator<<(CLive555UsageEnv& env, const RTSPClient& client);
// Writes medium/codec.
CLive555UsageEnv& operator<<(CLive555UsageEnv& env, const MediaSubsession& subsession);
