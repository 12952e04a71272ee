// Two stations in one process over loopback: an expert station with its calculation-server link,
// its cutter link and the judges' hub, and a judge station whose expert link reaches that hub.
// The calculation server and the cutter are plain servers of the test.

#include "kelvo/scoring/uiScoreBase.h"

#include "framework/win/app.h"
#include "kelvo/app/ZAVCommClient.h"
#include "kelvo/app/ZAVCommMapper.h"
#include "kelvo/app/tests/peerServer.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiMainThread.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/scoring/tests/recorder.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/fakeNetResolver.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

std::u16string wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// The one main window of the process hands every posted line to its station: what came from
// the expert station belongs to the judge's, everything else to the expert's.
class Router : public uiObject {
public:
    Router() : uiObject(nullptr, u"") {}
    bool command(uiCmd* cmd) override
    {
        bool toJudge = false;
        if (cmd->is(u"zav_message_raw"))
            toJudge = cmd->arg(0) == u"expert";
        else if (cmd->is(u"info") && cmd->arg(0) == u"zav_connection")
            toJudge = cmd->arg(2) == u"expert";
        uiObject* station = toJudge ? judge : expert;
        return station && station->command(cmd);
    }
    uiObject* expert = nullptr;
    uiObject* judge = nullptr;
};

Router* router = nullptr;

LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + uiPostedCommand || message == WM_USER + uiPostedLoggedCommand) {
        uiRunPosted(router, message - WM_USER, wParam, lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool seen(const vtest::Recorder& r, const std::u16string& prefix)
{
    return std::any_of(r.commands.begin(), r.commands.end(),
                       [&](const std::u16string& c) { return c.compare(0, prefix.size(), prefix) == 0; });
}

class Loopback : public testing::Test {
protected:
    void SetUp() override
    {
        static const ATOM registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = procedure;
            wc.lpszClassName = u"kelvo.test.stations";
            return RegisterClassExW(&wc);
        }();
        ASSERT_NE(registered, 0);
        window = CreateWindowExW(0, u"kelvo.test.stations", u"Kelvo", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(window, nullptr);
        router = &routes;
        uiSetMainWindow(window);

        ASSERT_TRUE(calc.listening());
        ASSERT_TRUE(cutter.listening());
        expert = std::make_unique<uiScoreBase>(nullptr, u"type=\"expert\"");
        expertSeen = new vtest::Recorder(expert.get());
        calcLink = std::make_unique<ZAVCommClient>(
            expert.get(), wide(R"(type="calc" ip="127.0.0.1" port=")" + std::to_string(calc.port()) + "\"").c_str());
        cutterLink = std::make_unique<ZAVCommClient>(
            expert.get(), wide(R"(type="cutter" ip="127.0.0.1" port=")" + std::to_string(cutter.port()) + "\"").c_str());
        new ZAVCommMapper(expert.get(), uR"(q7="" type="judge" index="0" judges="3" panelA="0" q7port="0" )"
                                        uR"(q7broadcast="127.255.255.255" q7source="127.0.0.2" bindip="127.0.0.2")");
        routes.expert = expert.get();
        expert->update(uiUpdate(u"builded"));
        expert->update(uiUpdate(u"completed"));
        uiCmd service(vcore::str(u"zav_expert_comm panelA"));
        expert->command(&service);
        auto* hub = dynamic_cast<ZAVCommMapper*>(expert->find(u"", u"ZAVCommMapper"));
        ASSERT_NE(hub, nullptr);
        ASSERT_TRUE(hub->serverPort().opened());

        judge = std::make_unique<uiScoreBase>(nullptr, u"type=\"judge3\"");
        judgeSeen = new vtest::Recorder(judge.get());
        expertLink = std::make_unique<ZAVCommClient>(
            judge.get(),
            wide(R"(type="expert" ip="127.0.0.2" port=")" + std::to_string(hub->serverPort().port()) + "\"").c_str());
        routes.judge = judge.get();
        judge->update(uiUpdate(u"builded"));
        judge->update(uiUpdate(u"completed"));

        ASSERT_TRUE(pumpUntil([&] { return calc.connections() == 1 && cutter.connections() == 1; }));
        // The judge's station tells the hub its number once its link is up.
        ASSERT_TRUE(pumpUntil([&] { return seen(*expertSeen, u"info|zav_connection|1|judge|3"); }));
    }

    void TearDown() override
    {
        // The links and the hub go first, so nothing more is posted; what they posted is then
        // taken out of the queue with no station left to run it.
        expertLink.reset();
        calcLink.reset();
        cutterLink.reset();
        routes.expert = routes.judge = nullptr;
        judge.reset();
        expert.reset();
        vwin::processEvents(0);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
        uiScoreBase::closeLog();
        uiSetMainWindow(nullptr);
        if (IsWindow(window))
            DestroyWindow(window);
        router = nullptr;
    }

    bool pumpUntil(const std::function<bool()>& condition)
    {
        return vtest::waitFor(condition, vtest::kDefaultDeadline, [] { vwin::processEvents(5); });
    }
    bool received(vtest::PeerServer& peer, const std::string& bytes)
    {
        return pumpUntil([&] { return peer.received().find(bytes) != std::string::npos; });
    }
    void give(uiScoreBase& station, const char16_t* text)
    {
        uiCmd cmd{vcore::str(text)};
        station.command(&cmd);
    }

    vtest::FakeNetResolver machine;
    HWND window = nullptr;
    Router routes;
    vtest::PeerServer calc;
    vtest::PeerServer cutter;
    std::unique_ptr<uiScoreBase> expert;
    std::unique_ptr<uiScoreBase> judge;
    // Links outlive their parents: the test ends them.
    std::unique_ptr<ZAVCommClient> calcLink;
    std::unique_ptr<ZAVCommClient> cutterLink;
    std::unique_ptr<ZAVCommClient> expertLink;
    vtest::Recorder* expertSeen = nullptr; // owned by the expert station
    vtest::Recorder* judgeSeen = nullptr;  // owned by the judge station
};

} // namespace

TEST_F(Loopback, ExpertStationRelaysBothWaysAndHoldsJudgesBackWhileLocked)
{
    // The calculation server reaches the judges and the cutter.
    ASSERT_TRUE(calc.write("J03Anna\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return judge->operatorName == u"Anna"; }));
    // The relay to every link but the server's is written as text CR LF.
    EXPECT_TRUE(received(cutter, "J03Anna\r\n"));

    // A judge's mark goes to the server and comes back to that judge only.
    give(*judge, u"zav_component_changed 1 1.50");
    EXPECT_TRUE(received(calc, "M03011.50 \r\n"));
    EXPECT_TRUE(pumpUntil([&] { return seen(*judgeSeen, u"zav_message|M|01|1.50 "); }));

    // Locked: the judges' lines stay at the expert station, the server's still pass.
    ASSERT_TRUE(calc.write("s1\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return judge->panelLocked && expert->panelLocked; }));
    give(*judge, u"zav_component_changed 2 2.00");
    give(*judge, u"zav_message_send expert  M03022.00 ");
    ASSERT_TRUE(pumpUntil([&] { return seen(*expertSeen, u"zav_message_raw|judge|0|M03022.00"); }));
    ASSERT_TRUE(calc.write("J03Bob\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return judge->operatorName == u"Bob"; }));
    ASSERT_TRUE(calc.write("s0\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return !judge->panelLocked && !expert->panelLocked; }));
    give(*judge, u"zav_component_changed 3 3.00");
    EXPECT_TRUE(received(calc, "M03033.00 \r\n"));
    EXPECT_EQ(calc.received().find("M0302"), std::string::npos);
    // Judges' marks never go to the cutter.
    EXPECT_EQ(cutter.received().find("M0"), std::string::npos);
}

TEST_F(Loopback, CutterRecordingComesBackToItAndStopsTheJudges)
{
    ASSERT_TRUE(cutter.write("\x02XR\x03"));
    EXPECT_TRUE(received(calc, "XR\r\n"));
    EXPECT_TRUE(received(cutter, "XR\r\n"));
    EXPECT_TRUE(pumpUntil([&] { return judge->competition.recording && expert->competition.recording; }));

    ASSERT_TRUE(cutter.write("\x02XS\x03"));
    EXPECT_TRUE(received(calc, "XS\r\n"));
    EXPECT_TRUE(received(cutter, "XS\r\n"));
    EXPECT_TRUE(pumpUntil([&] { return seen(*judgeSeen, u"zav_message_raw|expert|0|XS2"); }));
    EXPECT_TRUE(pumpUntil([&] { return !judge->competition.recording && judge->competition.reviewMode; }));

    // Locked, the cutter's own lines are not relayed, so they do not come back.
    ASSERT_TRUE(calc.write("s1\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return expert->panelLocked; }));
    ASSERT_TRUE(cutter.write("\x02XN25\x03"));
    ASSERT_TRUE(pumpUntil([&] { return seen(*expertSeen, u"zav_message_raw|cutter|0|XN25"); }));
    ASSERT_TRUE(calc.write("J03Dan\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return judge->operatorName == u"Dan"; }));
    EXPECT_EQ(calc.received().find("XN25"), std::string::npos);
    EXPECT_EQ(cutter.received().find("XN25"), std::string::npos);
}

TEST_F(Loopback, RejectedLinesAndNumbersOutOfRangeChangeNothing)
{
    ASSERT_TRUE(calc.write(" junk\r\n\x7f" "del\r\nE993Lz\r\nE003Lz\r\nG1402 1\r\nG0521 1\r\nKJ991005\r\nJ03Carl\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return judge->operatorName == u"Carl"; }));
    for (uiScoreBase* station : {expert.get(), judge.get()}) {
        EXPECT_EQ(station->competition.lastElement(), 0);
        for (auto& row : station->competition.judgeElementFlags)
            for (bool flag : row)
                EXPECT_FALSE(flag);
    }
    EXPECT_EQ(judge->competition.deductions.count(), 0u);
    EXPECT_EQ(cutter.received().find("junk"), std::string::npos);
}
