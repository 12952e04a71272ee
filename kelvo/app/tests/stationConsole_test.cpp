// An expert station whose standard output goes into a pipe that nobody reads, as from a launcher
// that pipes it and never reads it. The station writes a few console lines for every line it
// relays, far more than the pipe holds; it relays the calculation server's lines to a judge all
// the same, every one and in order, and its message log keeps every line.

#include "kelvo/app/tests/peerServer.h"
#include "kelvo/app/tests/rinkMarks.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/rinkStation.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Starting a station under the sanitizers on a shared machine takes seconds, relaying thousands
// of lines longer.
constexpr std::chrono::milliseconds kStationDeadline{90000};
constexpr std::chrono::milliseconds kRelayDeadline{240000};

constexpr int kLines = 10000;

// The controller as an expert, its link to the calculation server, its message log, and the
// judges' hub, served by the operator's button on a port it keeps in "Kelvo_Port.ini". Both
// links print every line they pass on.
std::string expertLayout(int calcPort)
{
    return "<uiScoreBase name=\"root\" type=\"expert\">\n"
           "  <KelvoLog />\n"
           "  <ZAVCommClient name=\"calc_link\" type=\"calc\" index=\"0\" ip=\"127.0.0.1\" port=\"" +
           std::to_string(calcPort) + "\" log=\"4\" />\n"
           "  <ZAVCommMapper name=\"hub\" type=\"judge\" index=\"0\" judges=\"3\" log=\"2\" q7=\"rink\" q7port=\"0\""
           " q7broadcast=\"127.0.0.1\" q7source=\"127.0.0.1\" bindip=\"127.0.0.1\" rink=\"0\" />\n"
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\">\n"
           "    " + vtest::kServeButton + "\n"
           "  </uiPanel>\n"
           "</uiScoreBase>\n";
}

std::string numbered(int n)
{
    char text[32];
    std::snprintf(text, sizeof text, "NTline %05d", n);
    return text;
}

} // namespace

TEST(StationConsole, AnExpertWhoseOutputNobodyReadsRelaysEveryLine)
{
    vtest::PeerServer calc;
    ASSERT_TRUE(calc.listening());
    vtest::RinkStation expert("expert");
    expert.setOutputUnread();
    ASSERT_TRUE(expert.setLayout(expertLayout(calc.port())));
    ASSERT_TRUE(expert.start());
    ASSERT_TRUE(vtest::waitFor([&] { return calc.connections() == 1 || !expert.running(); }, kStationDeadline));
    ASSERT_TRUE(expert.running()) << expert.file("stderr.txt");

    // The operator serves the rink; a judge takes seat 1 on the hub.
    ASSERT_TRUE(expert.touch("serve"));
    int hubPort = 0;
    ASSERT_TRUE(vtest::waitFor([&] { return (hubPort = vtest::portInSettings(expert.directory(), "rink")) > 0; },
                               kStationDeadline));
    // The port is kept before the hub listens on it.
    std::unique_ptr<vtest::LoopbackPeer> seat;
    ASSERT_TRUE(vtest::waitFor(
        [&] {
            seat = std::make_unique<vtest::LoopbackPeer>(
                vtest::LoopbackPeer::tcpClient("127.0.0.1", static_cast<uint16_t>(hubPort)));
            return seat->valid();
        },
        kStationDeadline));
    vtest::LoopbackPeer& judge = *seat;
    ASSERT_TRUE(judge.send(vtest::framed("YJ01")));

    // The server's lines reach the judge once the hub knows the seat; what came before the
    // marker is of no concern.
    std::string heard;
    ASSERT_TRUE(vtest::waitFor(
        [&] {
            heard += judge.receiveNow();
            if (heard.find(vtest::framed("NTprobe")) != std::string::npos)
                return true;
            calc.write("NTprobe\r\n");
            return false;
        },
        kStationDeadline));
    ASSERT_TRUE(calc.write("NTready\r\n"));
    ASSERT_TRUE(vtest::waitFor(
        [&] {
            heard += judge.receiveNow();
            return heard.find(vtest::framed("NTready")) != std::string::npos;
        },
        kStationDeadline));
    heard.erase(0, heard.find(vtest::framed("NTready")) + vtest::framed("NTready").size());

    std::string sent;
    std::string expected;
    for (int n = 1; n <= kLines; ++n) {
        sent += numbered(n) + "\r\n";
        expected += vtest::framed(numbered(n));
    }
    ASSERT_TRUE(calc.write(sent));
    heard += judge.receive(expected.size() - heard.size(), kRelayDeadline);
    EXPECT_EQ(heard.size(), expected.size());
    EXPECT_TRUE(heard == expected) << "the judge's lines differ from the server's";
    EXPECT_TRUE(expert.running());

    // The message log lost nothing to the console. The log writes a batch of lines once the
    // batch is done, after the relay has sent them: the last one may reach the judge first.
    std::string log;
    EXPECT_TRUE(vtest::waitFor(
        [&] {
            log = expert.messageLog();
            return log.find(numbered(kLines) + "\r\n") != std::string::npos;
        },
        kStationDeadline));
    // Every line of the server's, each once and in order, as the calculation server's.
    std::vector<std::string> logged;
    int otherSenders = 0;
    for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = log.substr(at, end - at);
        const size_t text = line.find(" - NTline ");
        if (text == std::string::npos)
            continue;
        if (text < 8 || line.compare(text - 8, 8, "    calc") != 0)
            ++otherSenders;
        logged.push_back(line.substr(text + 3));
    }
    EXPECT_EQ(otherSenders, 0);
    size_t same = 0;
    while (same < logged.size() && same < static_cast<size_t>(kLines) &&
           logged[same] == numbered(static_cast<int>(same) + 1))
        ++same;
    if (same < static_cast<size_t>(kLines))
        ADD_FAILURE() << numbered(static_cast<int>(same) + 1) << " is not logged in its place: "
                      << (same < logged.size() ? logged[same] : std::string("nothing")) << " is";
    EXPECT_EQ(logged.size(), static_cast<size_t>(kLines));
}
