#include "strelka/tests/fakeRtspSession.h"

#include "strelka/BasicTaskScheduler.h"
#include "strelka/CLive555UsageEnv.h"
#include "strelka/MediaSession.h"

#include <algorithm>
#include <cstring>

namespace strelkatest {

void FakeStream::bye()
{
    m_scheduler.post([this] {
        ByeHandler* handler;
        void* data;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            handler = m_byeHandler;
            data = m_byeClientData;
        }
        if (handler)
            handler(data);
    });
}

bool FakeStream::receptionStats(RTPReceptionStats& stats) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_hasStats)
        stats = m_stats;
    return m_hasStats;
}

void FakeStream::setStats(const RTPReceptionStats& stats)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_stats = stats;
    m_hasStats = true;
}

void FakeStream::setByeHandler(ByeHandler* handler, void* clientData)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_byeHandler = handler;
    m_byeClientData = clientData;
}

bool FakeStream::hasByeHandler() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_byeHandler != nullptr;
}

FakeRtspSession::FakeRtspSession(FakeRtspWorld& world, BasicTaskScheduler& scheduler,
                                 CLive555UsageEnv& env, FakeScript script)
    : m_world(world)
    , m_scheduler(scheduler)
    , m_env(env)
    , m_script(std::move(script))
{
    std::lock_guard<std::mutex> guard(m_world.m_lock);
    m_world.m_sessions.push_back(this);
    m_world.m_latest = this;
}

FakeRtspSession::~FakeRtspSession()
{
    std::lock_guard<std::mutex> guard(m_world.m_lock);
    auto& sessions = m_world.m_sessions;
    sessions.erase(std::remove(sessions.begin(), sessions.end(), this), sessions.end());
    if (m_world.m_latest == this)
        m_world.m_latest = nullptr;
}

void FakeRtspSession::answer(ResponseHandler handler, int code, const std::string& text)
{
    m_scheduler.post([handler, code, text] { handler(code, text); });
}

void FakeRtspSession::sendDescribe(ResponseHandler handler)
{
    m_world.noteRequest("DESCRIBE");
    if (!m_script.answerDescribe)
        return;
    if (m_script.describeCode != 0)
        answer(handler, m_script.describeCode, m_script.describeText);
    else
        answer(handler, 0, m_script.sdp);
}

bool FakeRtspSession::initiate(MediaSubsession& subsession)
{
    if (m_script.initiateFails.count(subsession.index())) {
        m_env.setResultMsg("no port is free");
        return false;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    auto& stream = m_streams[subsession.index()];
    if (!stream)
        stream = std::make_unique<FakeStream>(m_scheduler);
    subsession.setReceivers(stream.get(), stream.get(), stream.get());
    return true;
}

unsigned FakeRtspSession::increaseReceiveBufferTo(MediaSubsession&, unsigned size)
{
    return size;
}

void FakeRtspSession::sendSetup(MediaSubsession& subsession, ResponseHandler handler)
{
    m_world.noteRequest(std::string("SETUP ") + subsession.mediumName() + "/" +
                        subsession.codecName());
    if (m_script.setupFails.count(subsession.index()))
        answer(handler, 461, "Unsupported Transport");
    else
        answer(handler, 0, "");
}

void FakeRtspSession::sendPlay(MediaSession&, double, double, float, const std::string&,
                               const std::string&, ResponseHandler handler)
{
    m_world.noteRequest("PLAY");
    answer(handler, m_script.playCode, m_script.playText);
}

void FakeRtspSession::sendTeardown(MediaSession&)
{
    m_world.noteRequest("TEARDOWN");
}

FakeStream* FakeRtspSession::stream(unsigned index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_streams.find(index);
    return it == m_streams.end() ? nullptr : it->second.get();
}

CRtspSessionFactory FakeRtspWorld::factory()
{
    return [this](const std::string&, const std::string&, BasicTaskScheduler& scheduler,
                  CLive555UsageEnv& env) -> std::unique_ptr<CRtspSession> {
        FakeScript copy;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            copy = script;
        }
        return std::make_unique<FakeRtspSession>(*this, scheduler, env, copy);
    };
}

std::vector<std::string> FakeRtspWorld::requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

void FakeRtspWorld::noteRequest(const std::string& request)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_requests.push_back(request);
}

int FakeRtspWorld::sessionsAlive() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_sessions.size());
}

FakeStream* FakeRtspWorld::stream(unsigned index)
{
    FakeRtspSession* latest;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        latest = m_latest;
    }
    return latest ? latest->stream(index) : nullptr;
}

} // namespace strelkatest
