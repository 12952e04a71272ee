#pragma once

// A scripted encoder for the stream controller's tests: the sessions it makes answer each
// request as the script says, on the stream's event loop, and record what they were asked.
// The test feeds NAL units, BYEs and reception figures through each subsession's stream.

#include "strelka/CRtspSession.h"
#include "strelka/CNalUnitSource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace strelkatest {

struct FakeScript {
    std::string sdp;
    // DESCRIBE: answered with the description unless a code is given; never answered when
    // answerDescribe is false.
    bool answerDescribe = true;
    int describeCode = 0;
    std::string describeText;
    // Subsessions by index whose initiation or SETUP fails.
    std::set<unsigned> initiateFails;
    std::set<unsigned> setupFails;
    int playCode = 0;
    std::string playText;
};

// One subsession's receivers, driven by the test.
class FakeStream final : public CNalUnitSource, public RTPSource, public RTCPInstance {
public:
    explicit FakeStream(BasicTaskScheduler& scheduler)
        : CNalUnitSource(scheduler)
        , m_scheduler(scheduler)
    {
    }

    bool receptionStats(RTPReceptionStats& stats) const override;
    void setByeHandler(ByeHandler* handler, void* clientData) override;

    // From the test's thread; each reaches the event loop.
    void deliver(const std::vector<uint8_t>& nal) { pushUnit(nal.data(), nal.size()); }
    void close() { endOfStream(); }
    void bye();
    void setStats(const RTPReceptionStats& stats);

    bool hasByeHandler() const;

private:
    BasicTaskScheduler& m_scheduler;
    mutable std::mutex m_lock;
    ByeHandler* m_byeHandler = nullptr;
    void* m_byeClientData = nullptr;
    bool m_hasStats = false;
    RTPReceptionStats m_stats;
};

class FakeRtspWorld;

class FakeRtspSession final : public CRtspSession {
public:
    FakeRtspSession(FakeRtspWorld& world, BasicTaskScheduler& scheduler, CLive555UsageEnv& env,
                    FakeScript script);
    ~FakeRtspSession() override;

    void sendDescribe(ResponseHandler handler) override;
    bool initiate(MediaSubsession& subsession) override;
    unsigned increaseReceiveBufferTo(MediaSubsession& subsession, unsigned size) override;
    void sendSetup(MediaSubsession& subsession, ResponseHandler handler) override;
    void sendPlay(MediaSession& session, double start, double end, float scale,
                  const std::string& absStart, const std::string& absEnd,
                  ResponseHandler handler) override;
    void sendTeardown(MediaSession& session) override;

    FakeStream* stream(unsigned index);

private:
    void answer(ResponseHandler handler, int code, const std::string& text);

    FakeRtspWorld& m_world;
    BasicTaskScheduler& m_scheduler;
    CLive555UsageEnv& m_env;
    const FakeScript m_script;
    std::mutex m_lock;
    std::map<unsigned, std::unique_ptr<FakeStream>> m_streams;
};

// What the sessions of one test share: the script for the next session, and a record of
// every request and of the sessions alive.
class FakeRtspWorld {
public:
    FakeScript script;

    CRtspSessionFactory factory();

    std::vector<std::string> requests() const;
    void noteRequest(const std::string& request);
    int sessionsAlive() const;
    // The stream of the most recent session; null when it has none at that index.
    FakeStream* stream(unsigned index);

private:
    friend class FakeRtspSession;
    mutable std::mutex m_lock;
    std::vector<std::string> m_requests;
    std::vector<FakeRtspSession*> m_sessions;
    FakeRtspSession* m_latest = nullptr;
};

} // namespace strelkatest
