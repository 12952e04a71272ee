// What an expert station writes while it relays: the calculation server sends several lines in one
// piece, and the station's message log "Kelvo.log", its command log "Kelvo.logx", its standard
// output and what two judges receive are checked byte for byte. The wall clock stands still, so
// every stamp is known; only the duration standard output gives each received line is not.

#include "kelvo/scoring/uiScoreBase.h"

#include "framework/win/app.h"
#include "kelvo/app/KelvoLog.h"
#include "kelvo/app/ZAVCommClient.h"
#include "kelvo/app/ZAVCommMapper.h"
#include "kelvo/app/tests/peerServer.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiMainThread.h"
#include "kelvo/app/uiUpdate.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/fakeNetResolver.h"
#include "tests/support/fakeSystemClock.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/tempDir.h"
#include "tests/support/timeZone.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <regex>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using vtest::FakeSystemClock;

std::u16string wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Lines as the judges' hub frames them: STX text ETX.
std::string framed(std::initializer_list<const char*> lines)
{
    std::string out;
    for (const char* line : lines)
        out += std::string("\x02") + line + "\x03";
    return out;
}

uiObject* station = nullptr;

LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + uiPostedCommand || message == WM_USER + uiPostedLoggedCommand) {
        uiRunPosted(station, message - WM_USER, wParam, lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Standard output goes to a file while it is captured.
class CapturedOutput {
public:
    explicit CapturedOutput(const std::string& path)
    {
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(fd, 1);
        ::close(fd);
    }
    ~CapturedOutput() { end(); }
    void end()
    {
        if (saved_ < 0)
            return;
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
        saved_ = -1;
    }

private:
    int saved_ = -1;
};

// A judge station's socket: it announces its number and keeps what the hub sends.
struct Judge {
    Judge(int number, uint16_t port) : socket(vtest::LoopbackPeer::tcpClient("127.0.0.1", port))
    {
        char announcement[8];
        std::snprintf(announcement, sizeof announcement, "\x02YJ%02d\x03", number);
        socket.send(announcement);
    }
    vtest::LoopbackPeer socket;
    std::string received;
};

class RelayOutput : public testing::Test {
protected:
    void SetUp() override
    {
        static const ATOM registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = procedure;
            wc.lpszClassName = u"kelvo.test.relay";
            return RegisterClassExW(&wc);
        }();
        ASSERT_NE(registered, 0);
        window = CreateWindowExW(0, u"kelvo.test.relay", u"Kelvo", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(window, nullptr);
        uiSetMainWindow(window);
        ASSERT_TRUE(calc.listening());

        expert = std::make_unique<uiScoreBase>(nullptr, u"type=\"expert\"");
        station = expert.get();
        log = std::make_unique<KelvoLog>(expert.get(), u"");
        calcLink = std::make_unique<ZAVCommClient>(
            expert.get(),
            wide(R"(type="calc" index="0" ip="127.0.0.1" log="1" port=")" + std::to_string(calc.port()) + "\"").c_str());
        hub = new ZAVCommMapper(expert.get(), uR"(q7="" type="judge" index="0" judges="13" rink="0" log="2" )"
                                              uR"(q7port="0" q7broadcast="127.255.255.255" q7source="127.0.0.1" )"
                                              uR"(bindip="127.0.0.1")");
        expert->update(uiUpdate(u"builded"));
        expert->update(uiUpdate(u"completed"));
        uiCmd serve(vcore::str(u"zav_expert_comm rink"));
        expert->command(&serve);
        ASSERT_TRUE(hub->serverPort().opened());
        ASSERT_TRUE(pumpUntil([&] { return calc.connections() == 1; }));

        const auto port = static_cast<uint16_t>(hub->serverPort().port());
        judges.push_back(std::make_unique<Judge>(3, port));
        judges.push_back(std::make_unique<Judge>(5, port));
        // Each judge is seated once a line for all of them reaches it. The hub takes a judge's
        // announcement on its own thread, so a line may pass before a judge is known: it is sent
        // again until every judge has it.
        bool seated = false;
        for (int attempt = 0; attempt < 40 && !seated; ++attempt) {
            ASSERT_TRUE(calc.write("NTSeating\r\n"));
            seated = vtest::waitFor([&] { return allReceived("\x02NTSeating\x03"); },
                                    std::chrono::milliseconds(500), [] { vwin::processEvents(5); });
        }
        ASSERT_TRUE(seated);
        // Seating lines of earlier attempts may still be on their way: one more line, sent after
        // them all, marks where the test's own lines begin.
        const std::string marker = "\x02NTSeated\x03";
        ASSERT_TRUE(calc.write("NTSeated\r\n"));
        ASSERT_TRUE(pumpUntil([&] { return allReceived(marker); }));
        for (auto& j : judges)
            j->received.erase(0, j->received.find(marker) + marker.size());
    }

    void TearDown() override
    {
        judges.clear();
        calcLink.reset();
        station = nullptr;
        expert.reset();
        log.reset();
        vwin::processEvents(0);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
        uiScoreBase::closeLog();
        uiSetMainWindow(nullptr);
        if (IsWindow(window))
            DestroyWindow(window);
    }

    bool pumpUntil(const std::function<bool()>& condition)
    {
        return vtest::waitFor(condition, vtest::kDefaultDeadline, [] { vwin::processEvents(5); });
    }
    bool allReceived(const std::string& bytes)
    {
        for (auto& j : judges) {
            j->received += j->socket.receiveNow();
            if (j->received.find(bytes) == std::string::npos)
                return false;
        }
        return true;
    }

    vtest::TimeZone zone{"UTC0"};
    FakeSystemClock clock{FakeSystemClock::ticks(2024, 3, 5, 9, 7, 2, 456)};
    vtest::FakeNetResolver machine;
    HWND window = nullptr;
    vtest::PeerServer calc;
    std::unique_ptr<uiScoreBase> expert;
    // The log and the link outlive their parent: the test ends them.
    std::unique_ptr<KelvoLog> log;
    std::unique_ptr<ZAVCommClient> calcLink;
    ZAVCommMapper* hub = nullptr; // owned by the expert station
    std::vector<std::unique_ptr<Judge>> judges;
};

} // namespace

TEST_F(RelayOutput, LinesArrivingAtOnceAreRelayedAndLoggedByteForByte)
{
    const std::string logBefore = vtest::readFile("Kelvo.log");
    const std::string commandsBefore = vtest::readFile("Kelvo.logx");
    CapturedOutput output("stdout.txt");
    ASSERT_TRUE(calc.write("NTRink rehearsal\r\nP01Anna Example                  GER\r\nPC01\r\n"
                           "E013Lz+3T\r\nF031\r\nYMJudges panel is unlocked.\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return allReceived("\x02YMJudges panel is unlocked.\x03"); }));
    output.end();

    // Judge 3 alone hears its acceptance.
    EXPECT_EQ(judges[0]->received, framed({"NTRink rehearsal", "P01Anna Example                  GER", "PC01",
                                           "E013Lz+3T", "F031", "YMJudges panel is unlocked."}));
    EXPECT_EQ(judges[1]->received, framed({"NTRink rehearsal", "P01Anna Example                  GER", "PC01",
                                           "E013Lz+3T", "YMJudges panel is unlocked."}));

    const std::string logged = vtest::readFile("Kelvo.log").substr(logBefore.size());
    EXPECT_EQ(logged, "09:07:02.456:     calc - NTRink rehearsal\r\n"
                      "09:07:02.456:     calc - P01Anna Example                  GER\r\n"
                      "09:07:02.456:     calc - PC01\r\n"
                      "09:07:02.456:     calc - E013Lz+3T\r\n"
                      "09:07:02.456:     calc - F031\r\n"
                      "09:07:02.456:     calc - YMJudges panel is unlocked.\r\n");

    const std::string commands = vtest::readFile("Kelvo.logx").substr(commandsBefore.size());
    // The participant change shows the role's panels and asks the replay to follow; the expert
    // tells the referee whether judge 3 marked every element.
    EXPECT_EQ(commands, "09:07:02.45: zav_message_raw (calc,0,NTRink rehearsal)\r\n"
                        "09:07:02.45: zav_message_from_calc_send (!calc,0,NTRink rehearsal)\r\n"
                        "09:07:02.45: zav_message_raw (calc,0,P01Anna Example                  GER)\r\n"
                        "09:07:02.45: zav_message_from_calc_send (!calc,0,P01Anna Example                  GER)\r\n"
                        "09:07:02.45: zav_message_raw (calc,0,PC01)\r\n"
                        "09:07:02.45: showgroup (mid,mid_single)\r\n"
                        "09:07:02.45: showgroup (left,left_single)\r\n"
                        "09:07:02.45: showgroup (right,right_single)\r\n"
                        "09:07:02.45: showgroup (bottom,bottom_single)\r\n"
                        "09:07:02.45: uiupdate ()\r\n"
                        "09:07:02.45: video_resync ()\r\n"
                        "09:07:02.45: zav_message_from_calc_send (!calc,0,PC01)\r\n"
                        "09:07:02.45: zav_message_raw (calc,0,E013Lz+3T)\r\n"
                        "09:07:02.45: zav_message_from_calc_send (!calc,0,E013Lz+3T)\r\n"
                        "09:07:02.45: zav_message_raw (calc,0,F031)\r\n"
                        "09:07:02.45: zav_message_send (judge,13,F03-1)\r\n"
                        "09:07:02.45: zav_message_from_calc_send (judge,3,F031)\r\n"
                        "09:07:02.45: zav_message_raw (calc,0,YMJudges panel is unlocked.)\r\n"
                        "09:07:02.45: zav_message_from_calc_send (judge,0,YMJudges panel is unlocked.)\r\n");

    // Only the time each line took is left open.
    const std::string printed =
        std::regex_replace(vtest::readFile("stdout.txt"), std::regex(R"(\(\d+ msec\))"), "(- msec)");
    EXPECT_EQ(printed, "msg [  calc  0] NTRink rehearsal\n"
                       "<out[JUDGE  0] NTRink rehearsal\n"
                       "<out[JUDGE  0] NTRink rehearsal\n"
                       ">in [  calc  0] NTRink rehearsal (- msec)\n"
                       "msg [  calc  0] P01Anna Example                  GER\n"
                       "<out[JUDGE  0] P01Anna Example                  GER\n"
                       "<out[JUDGE  0] P01Anna Example                  GER\n"
                       ">in [  calc  0] P01Anna Example                  GER (- msec)\n"
                       "msg [  calc  0] PC01\n"
                       "<out[JUDGE  0] PC01\n"
                       "<out[JUDGE  0] PC01\n"
                       ">in [  calc  0] PC01 (- msec)\n"
                       "msg [  calc  0] E013Lz+3T\n"
                       "<out[JUDGE  0] E013Lz+3T\n"
                       "<out[JUDGE  0] E013Lz+3T\n"
                       ">in [  calc  0] E013Lz+3T (- msec)\n"
                       "msg [  calc  0] F031\n"
                       "<out[JUDGE  3] F031\n"
                       ">in [  calc  0] F031 (- msec)\n"
                       "msg [  calc  0] YMJudges panel is unlocked.\n"
                       "got message: Judges panel is unlocked.\n"
                       "<out[JUDGE  0] YMJudges panel is unlocked.\n"
                       "<out[JUDGE  0] YMJudges panel is unlocked.\n"
                       ">in [  calc  0] YMJudges panel is unlocked. (- msec)\n");
}
