/*
 * Forwards each RTSP request to the CRtspSession the client owns and routes its answer back to a
 * plain function. Every request tests the session first, because closeSession() may have reset it
 * before the client itself is destroyed. The two stream operators write the client and the
 * subsession in short form to the environment.
 */
#include "strelka/RTSPClient.h"

#include "strelka/CLive555UsageEnv.h"
#include "strelka/MediaSession.h"
#include "strelka/rtspUrl.h"

RTSPClient::RTSPClient(CLive555UsageEnv& env, const std::string& url,
                       std::unique_ptr<CRtspSession> session)
    : m_env(env)
    , m_url(url)
    , m_session(std::move(session))
{
}

RTSPClient::~RTSPClient() = default;

CRtspSession::ResponseHandler RTSPClient::bind(responseHandler* handler)
{
    // The closure captures the raw client pointer, so it must not run after the client is
    // destroyed. The handler is called unchecked and must not be null.
    return [this, handler](int resultCode, const std::string& resultString) {
        handler(this, resultCode, resultString);
    };
}

void RTSPClient::sendDescribeCommand(responseHandler* handler)
{
    // Without a session the request is dropped and the handler is not called, so a caller must not
    // wait for an answer after closeSession().
    if (m_session)
        m_session->sendDescribe(bind(handler));
}

bool RTSPClient::initiate(MediaSubsession& subsession)
{
    if (!m_session) {
        m_env.setResultMsg("the stream is closed");
        return false;
    }
    return m_session->initiate(subsession);
}

unsigned RTSPClient::increaseReceiveBufferTo(MediaSubsession& subsession, unsigned size)
{
    return m_session ? m_session->increaseReceiveBufferTo(subsession, size) : 0;
}

void RTSPClient::sendSetupCommand(MediaSubsession& subsession, responseHandler* handler)
{
    if (m_session)
        m_session->sendSetup(subsession, bind(handler));
}

void RTSPClient::sendPlayCommand(MediaSession& session, responseHandler* handler, double start,
                                 double end, float scale)
{
    if (m_session)
        m_session->sendPlay(session, start, end, scale, {}, {}, bind(handler));
}

void RTSPClient::sendPlayCommand(MediaSession& session, responseHandler* handler,
                                 const std::string& absStart, const std::string& absEnd,
                                 float scale)
{
    // The numeric range is filled with 0.0 and -1.0 beside the absolute times; the other overload
    // passes empty strings for the times instead.
    if (m_session)
        m_session->sendPlay(session, 0.0, -1.0, scale, absStart, absEnd, bind(handler));
}

void RTSPClient::sendTeardownCommand(MediaSession& session)
{
    if (m_session)
        m_session->sendTeardown(session);
}

CLive555UsageEnv& operator<<(CLive555UsageEnv& env, const RTSPClient& client)
{
    return env << "[URL:\"" << rtspUrl::masked(client.url()).c_str() << "\"]: ";
}

CLive555UsageEnv& operator<<(CLive555UsageEnv& env, const MediaSubsession& subsession)
{
    return env << subsession.mediumName() << "/" << subsession.codecName();
}
