// A rink rehearsal: the test plays the calculation server; one expert station and three judge
// stations run as processes of their own, each in a working directory of its own, linked by
// explicit loopback addresses: the expert's link to the calculation server on the port the test
// listens on, the judges' links to the port the expert's judges' hub serves on. The stations
// are touched through the client's test build and read back from what they print and log.

#include "kelvo/app/tests/peerServer.h"
#include "kelvo/app/tests/rinkStation.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

using vtest::RinkStation;

namespace {

// Five processes under the sanitizers share the machine: starting one takes seconds.
constexpr std::chrono::milliseconds kStationDeadline{90000};

constexpr int kJudges = 3;

// The expert station: its link to the calculation server, the judges' hub, which serves the
// service "rink" on a port it chooses and keeps in "Kelvo_Port.ini", and buttons for what an
// operator does here. The hub's broker listens on a port of the system's choice and reaches no
// other station: the stations find each other by their addresses alone.
std::string expertLayout(int calcPort)
{
    const std::string port = std::to_string(calcPort);
    return "<uiWidget name=\"root\">\n"
           "  <KelvoLog />\n"
           "  <ZAVCommClient name=\"calc_link\" type=\"calc\" index=\"0\" ip=\"127.0.0.1\" port=\"" + port +
           "\" log=\"4\" />\n"
           "  <ZAVCommMapper name=\"hub\" type=\"judge\" index=\"0\" judges=\"3\" log=\"2\" q7=\"rink\" q7port=\"0\""
           " q7broadcast=\"127.0.0.1\" q7source=\"127.0.0.1\" bindip=\"127.0.0.1\" rink=\"0\" />\n"
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\">\n"
           "    <uiButton name=\"serve\" x=\"0.05\" y=\"0.05\" width=\"0.25\" height=\"0.15\" color=\"0x2E6EB4\""
           " text=\"Serve the rink\" cmd=\"zav_expert_comm rink\" />\n"
           "    <uiButton name=\"greet\" x=\"0.35\" y=\"0.05\" width=\"0.25\" height=\"0.15\" color=\"0x2E6EB4\""
           " text=\"Greet the judges\" cmd=\"zav_message_send judges 0 YMWelcome\" />\n"
           "    <uiButton name=\"report\" x=\"0.65\" y=\"0.05\" width=\"0.25\" height=\"0.15\" color=\"0x2E6EB4\""
           " text=\"Report\" cmd=\"zav_message_send calc 0 YMExpertReady\" />\n"
           "    <uiCommInfo type=\"judges\" x=\"0.05\" y=\"0.3\" width=\"0.9\" height=\"0.2\" color=\"0x000000\" />\n"
           "  </uiPanel>\n"
           "</uiWidget>\n";
}

// A judge station: its link to the expert's hub, and buttons that announce its number and
// send a line to the expert.
std::string judgeLayout(int number, int hubPort)
{
    const std::string n = "0" + std::to_string(number);
    return "<uiWidget name=\"root\">\n"
           "  <KelvoLog />\n"
           "  <ZAVCommClient name=\"expert_link\" type=\"expert\" index=\"0\" ip=\"127.0.0.1\" port=\"" +
           std::to_string(hubPort) + "\" log=\"4\" />\n"
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x402A58\">\n"
           "    <uiButton name=\"announce\" x=\"0.05\" y=\"0.05\" width=\"0.25\" height=\"0.15\" color=\"0x7A4AA8\""
           " text=\"Judge " + n + "\" cmd=\"zav_message_send expert 0 YJ" + n + "\" />\n"
           "    <uiButton name=\"hello\" x=\"0.35\" y=\"0.05\" width=\"0.25\" height=\"0.15\" color=\"0x7A4AA8\""
           " text=\"Hello\" cmd=\"zav_message_send expert 0 YM" + n + "Hello\" />\n"
           "    <uiCommInfo type=\"links\" x=\"0.05\" y=\"0.3\" width=\"0.9\" height=\"0.2\" color=\"0x000000\" />\n"
           "  </uiPanel>\n"
           "</uiWidget>\n";
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A line of a station's message log: the sender's label right-aligned in eight characters.
std::string logged(const std::string& label, const std::string& line)
{
    return std::string(label.size() < 8 ? 8 - label.size() : 0, ' ') + label + " - " + line + "\r\n";
}

class RinkRehearsal : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calc.listening());
        for (int i = 0; i < kJudges; ++i)
            judges[i] = std::make_unique<RinkStation>("judge" + std::to_string(i + 1));
    }

    static bool waitLong(const std::function<bool()>& condition)
    {
        return vtest::waitFor(condition, kStationDeadline);
    }

    // Starts the expert station; its link reaches the calculation server for the n-th time.
    void startExpert(int connection)
    {
        ASSERT_TRUE(expert.start());
        ASSERT_TRUE(waitLong([&] { return calc.accepted() >= connection || !expert.running(); }));
        ASSERT_TRUE(expert.running()) << expert.file("stderr.txt");
    }

    // The operator serves the rink; the hub keeps its port in the station's settings.
    int serve()
    {
        int port = 0;
        EXPECT_TRUE(expert.touch("serve"));
        EXPECT_TRUE(waitLong([&] { return (port = vtest::portInSettings(expert.directory(), "rink")) > 0; }))
            << expert.output();
        return port;
    }

    // Every judge announces its number and says hello; the expert's log shows the `round`-th
    // hello of each, which also tells that its announcement arrived before.
    void judgesAnnounce(size_t round)
    {
        for (int i = 0; i < kJudges; ++i) {
            ASSERT_TRUE(judges[i]->touch("announce"));
            ASSERT_TRUE(judges[i]->touch("hello"));
        }
        for (int i = 1; i <= kJudges; ++i) {
            const std::string hello = logged("judge", "YM0" + std::to_string(i) + "Hello");
            EXPECT_TRUE(waitLong([&] { return occurrences(expert.messageLog(), hello) >= round; }))
                << "judge " << i << "\n" << expert.messageLog();
        }
    }

    // The expert greets the judges; each judge's log shows the `round`-th greeting.
    void expertGreets(size_t round)
    {
        ASSERT_TRUE(expert.touch("greet"));
        for (auto& judge : judges)
            EXPECT_TRUE(waitLong([&] { return occurrences(judge->messageLog(), logged("expert", "YMWelcome")) >= round; }))
                << judge->name() << "\n" << judge->messageLog();
    }

    vtest::PeerServer calc;
    RinkStation expert{"expert"};
    std::array<std::unique_ptr<RinkStation>, kJudges> judges;
};

} // namespace

TEST_F(RinkRehearsal, StationsLinkUpAndJudgesReconnectToARestartedExpert)
{
    ASSERT_TRUE(expert.setLayout(expertLayout(calc.port())));
    ASSERT_NO_FATAL_FAILURE(startExpert(1));
    const int hubPort = serve();
    ASSERT_GT(hubPort, 0);

    for (int i = 0; i < kJudges; ++i) {
        ASSERT_TRUE(judges[i]->setLayout(judgeLayout(i + 1, hubPort)));
        ASSERT_TRUE(judges[i]->start());
    }
    for (auto& judge : judges)
        ASSERT_TRUE(waitLong([&] { return judge->outputCount("Client connected:") >= 1 || !judge->running(); }))
            << judge->name() << "\n" << judge->output();
    for (auto& judge : judges)
        ASSERT_TRUE(judge->running()) << judge->name() << "\n" << judge->file("stderr.txt");

    // The calculation server and the expert speak both ways.
    ASSERT_TRUE(calc.write("NTRink rehearsal\r\n"));
    EXPECT_TRUE(waitLong([&] { return expert.messageLog().find(logged("calc", "NTRink rehearsal")) != std::string::npos; }))
        << expert.messageLog();
    ASSERT_TRUE(expert.touch("report"));
    EXPECT_TRUE(waitLong([&] { return calc.received().find("YMExpertReady\r\n") != std::string::npos; }))
        << calc.received();

    // The judges and the expert speak both ways.
    ASSERT_NO_FATAL_FAILURE(judgesAnnounce(1));
    ASSERT_NO_FATAL_FAILURE(expertGreets(1));

    // The expert station loses its power; every judge notices.
    expert.kill();
    for (auto& judge : judges)
        EXPECT_TRUE(waitLong([&] { return judge->outputCount("Client disconnected:") >= 1; }))
            << judge->name() << "\n" << judge->output();

    // Started again in its directory and given its service again, it serves on the port it kept,
    // and the judges' links find it by themselves.
    ASSERT_NO_FATAL_FAILURE(startExpert(2));
    EXPECT_EQ(serve(), hubPort);
    for (auto& judge : judges)
        EXPECT_TRUE(waitLong([&] { return judge->outputCount("Client connected:") >= 2; }))
            << judge->name() << "\n" << judge->output();
    for (auto& judge : judges)
        EXPECT_TRUE(judge->running()) << judge->name();

    ASSERT_NO_FATAL_FAILURE(judgesAnnounce(2));
    ASSERT_NO_FATAL_FAILURE(expertGreets(2));
}
