// A rink rehearsal: the test plays the calculation server; one expert station and three judge
// stations run as processes of their own, each in a working directory of its own, linked by
// explicit loopback addresses: the expert's link to the calculation server on the port the test
// listens on, the judges' links to the port the expert's judges' hub serves on. Every station's
// layout has the screen controller as its root, so the stations speak as on the ice: the judges
// announce their numbers when their link comes up, enter marks by touching the component rows,
// and show what comes back; the expert station relays between the judges and the server.
// The stations are touched through the client's test build and read back from what they print
// and log.

#include "kelvo/app/tests/peerServer.h"
#include "kelvo/app/tests/rinkMarks.h"
#include "tests/support/rinkStation.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using vtest::RinkStation;
using vtest::judgeNumber;
using vtest::Key;
using vtest::occurrences;
using vtest::padded;
using vtest::quarterKey;
using vtest::wholeKey;

namespace {

// Five processes under the sanitizers share the machine: starting one takes seconds.
constexpr std::chrono::milliseconds kStationDeadline{90000};

constexpr int kJudges = 3;

// The expert station: the controller as an expert, its link to the calculation server, the
// judges' hub, which serves the service "rink" on a port it chooses and keeps in
// "Kelvo_Port.ini", and the operator's button that serves it. The hub's broker listens on a port
// of the system's choice and reaches no other station: the stations find each other by their
// addresses alone. Once a participant is on, the expert's own panel shows the judges and the
// elements.
std::string expertLayout(int calcPort)
{
    const std::string port = std::to_string(calcPort);
    return "<uiScoreBase name=\"root\" type=\"expert\">\n"
           "  <KelvoLog />\n"
           "  <ZAVCommClient name=\"calc_link\" type=\"calc\" index=\"0\" ip=\"127.0.0.1\" port=\"" + port +
           "\" log=\"4\" />\n"
           "  <ZAVCommMapper name=\"hub\" type=\"judge\" index=\"0\" judges=\"3\" log=\"2\" q7=\"rink\" q7port=\"0\""
           " q7broadcast=\"127.0.0.1\" q7source=\"127.0.0.1\" bindip=\"127.0.0.1\" rink=\"0\" />\n"
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\">\n"
           "    " + vtest::kServeButton + "\n"
           "    <uiCommInfo type=\"judges\" x=\"0.05\" y=\"0.3\" width=\"0.9\" height=\"0.2\" color=\"0x000000\" />\n"
           "  </uiPanel>\n"
           "  <uiPanel name=\"Expert\" show=\"0\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\">\n"
           "    <uiCommInfo type=\"judges\" x=\"0.05\" y=\"0.05\" width=\"0.9\" height=\"0.15\" color=\"0x000000\" />\n"
           "    <uiScoreElements name=\"elements\" x=\"0.05\" y=\"0.25\" width=\"0.5\" height=\"0.7\" rows=\"6\""
           " cols=\"3\" color=\"0x303840\" textcolor=\"0xF0F0F0\" />\n"
           "  </uiPanel>\n"
           "</uiScoreBase>\n";
}

// A judge station: the controller as judge `number`, its link to the expert's hub, a waiting
// panel with the help button, and the judge's panel that a participant brings up: the elements,
// two component rows with their marks, and the state of the judge's marks.
std::string judgeLayout(int number, int hubPort)
{
    return "<uiScoreBase name=\"root\" type=\"judge" + std::to_string(number) + "\">\n"
           "  <KelvoLog />\n"
           "  <ZAVCommClient name=\"expert_link\" type=\"expert\" index=\"0\" ip=\"127.0.0.1\" port=\"" +
           std::to_string(hubPort) + "\" log=\"4\" />\n"
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x402A58\">\n"
           "    <uiScoreButton name=\"help\" type=\"zav_help\" x=\"0.05\" y=\"0.05\" width=\"0.25\" height=\"0.15\" />\n"
           "    <uiCommInfo type=\"links\" x=\"0.05\" y=\"0.3\" width=\"0.9\" height=\"0.2\" color=\"0x000000\" />\n"
           "  </uiPanel>\n"
           "  <uiPanel name=\"Judge\" show=\"0\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x203848\">\n"
           "    <uiScoreElements name=\"elements\" x=\"0.02\" y=\"0.02\" width=\"0.3\" height=\"0.6\" rows=\"6\""
           " cols=\"2\" color=\"0x303840\" textcolor=\"0xF0F0F0\" />\n"
           "    <uiScoreComponentButton name=\"skills_mark\" mark=\"1\" text=\"Skating|Skills\" x=\"0.35\" y=\"0.02\""
           " width=\"0.18\" height=\"0.22\" textcolor=\"0xE0E0E0\" />\n"
           "    <uiScoreComponentButton name=\"composition_mark\" mark=\"2\" text=\"Composition\" x=\"0.55\""
           " y=\"0.02\" width=\"0.18\" height=\"0.22\" textcolor=\"0xE0E0E0\" />\n"
           "    <uiScoreButton name=\"marks_state\" type=\"zav_send_marks\" x=\"0.77\" y=\"0.02\" width=\"0.2\""
           " height=\"0.22\" />\n"
           "    <uiScoreComponent name=\"skills\" mark=\"1\" text=\"Skating Skills\" x=\"0.35\" y=\"0.27\""
           " width=\"0.63\" height=\"0.35\" color=\"0x283848\" textcolor=\"0xC0D0E0\">Edges\nSpeed</uiScoreComponent>\n"
           "    <uiScoreComponent name=\"composition\" mark=\"2\" text=\"Composition\" x=\"0.35\" y=\"0.64\""
           " width=\"0.63\" height=\"0.35\" color=\"0x283848\" textcolor=\"0xC0D0E0\">Pattern\nPhrasing</uiScoreComponent>\n"
           "  </uiPanel>\n"
           "</uiScoreBase>\n";
}

// A line of a station's message log: the sender's label right-aligned in eight characters.
std::string logged(const std::string& label, const std::string& line)
{
    return std::string(label.size() < 8 ? 8 - label.size() : 0, ' ') + label + " - " + line + "\r\n";
}

// What the receive handler prints for a line from the expert station.
std::string fromExpert(const std::string& line)
{
    return "msg [expert  0] " + line + "\n";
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
        ASSERT_TRUE(waitLong([&] { return calc.connections() == 1; }));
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

    // Every judge's link reaches the hub for the n-th time.
    void judgesConnect(size_t connection)
    {
        for (auto& judge : judges)
            ASSERT_TRUE(waitLong([&] { return judge->outputCount("Client connected:") >= connection || !judge->running(); }))
                << judge->name() << "\n" << judge->output();
        for (auto& judge : judges)
            ASSERT_TRUE(judge->running()) << judge->name() << "\n" << judge->file("stderr.txt");
    }

    // Every judge's link is up again after the expert station's restart. A judge's link may
    // count a connection that the dying station's port still took and dropped at once; that
    // one is over long before the station serves again, so the last word must be a connection.
    void judgesBack()
    {
        for (auto& judge : judges)
            ASSERT_TRUE(waitLong([&] {
                const std::string out = judge->output();
                const size_t up = out.rfind("Client connected:");
                const size_t down = out.rfind("Client disconnected:");
                return judge->outputCount("Client connected:") >= 2 && up != std::string::npos &&
                       (down == std::string::npos || up > down);
            })) << judge->name() << "\n" << judge->output();
    }

    // The server sends a line to the expert station, which relays it to every judge.
    void serverSends(const std::string& line, const std::string& judgesSee)
    {
        ASSERT_TRUE(calc.write(line + "\r\n"));
        for (auto& judge : judges)
            ASSERT_TRUE(waitLong([&] { return judge->output().find(fromExpert(judgesSee)) != std::string::npos; }))
                << judge->name() << " never got " << judgesSee << "\n" << judge->output();
    }

    // Judge `number` touches a key of a component row; the server receives the mark from the
    // expert station under the judge's number, and the judge's own mark comes back to it.
    void judgeTouches(int number, const std::string& row, int mark, Key key, const std::string& value)
    {
        RinkStation& judge = *judges[number - 1];
        const std::string sent = "M" + judgeNumber(number) + judgeNumber(mark) + padded(value);
        const size_t before = occurrences(calc.received(), sent + "\r\n");
        ASSERT_TRUE(judge.touch(row, key.fx, key.fy));
        ASSERT_TRUE(waitLong([&] { return occurrences(calc.received(), sent + "\r\n") > before; }))
            << judge.name() << " sent no " << sent << "\nserver got:\n" << calc.received() << "\n" << judge.output();
        const std::string back = "M" + judgeNumber(mark) + padded(value);
        EXPECT_TRUE(waitLong([&] { return judge.output().find(fromExpert(back)) != std::string::npos; }))
            << judge.name() << "\n" << judge.output();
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
    ASSERT_NO_FATAL_FAILURE(judgesConnect(1));

    // Each judge calls for help from the waiting panel. The call reaches the server under the
    // judge's number, through the hub, which learnt that number when the judge's link came up:
    // the call follows the announcement on the same connection. So from here on the hub can
    // reach every judge.
    for (int n = 1; n <= kJudges; ++n)
        ASSERT_TRUE(judges[n - 1]->touch("help"));
    for (int n = 1; n <= kJudges; ++n)
        ASSERT_TRUE(waitLong([&] { return calc.received().find("L" + judgeNumber(n) + "1\r\n") != std::string::npos; }))
            << "judge " << n << "\nserver got:\n" << calc.received() << "\n" << judges[n - 1]->output();
    // The server answers every call at once.
    ASSERT_NO_FATAL_FAILURE(serverSends("*00", "*"));

    // The server opens the event, the category, the segment, its participants, the first of
    // them, and the elements the technical panel called; the judges see the elements without
    // their levels.
    ASSERT_NO_FATAL_FAILURE(serverSends("NTRink rehearsal", "NTRink rehearsal"));
    ASSERT_NO_FATAL_FAILURE(serverSends("CSFSLadies", "CSFSLadies"));
    ASSERT_NO_FATAL_FAILURE(serverSends("TSLadies Short Program", "TSLadies Short Program"));
    ASSERT_NO_FATAL_FAILURE(serverSends("P01Anna Example                  GER", "P01Anna Example                  GER"));
    ASSERT_NO_FATAL_FAILURE(serverSends("P02Berit Sample                  SWE", "P02Berit Sample                  SWE"));
    ASSERT_NO_FATAL_FAILURE(serverSends("PC01", "PC01"));
    ASSERT_NO_FATAL_FAILURE(serverSends("E013Lz+3T", "E013Lz+3T"));
    ASSERT_NO_FATAL_FAILURE(serverSends("E02CCoSp4", "E02CCoSp"));

    // Every judge marks the skating skills: a whole number and a quarter, each touch a mark of
    // its own on the way to the server.
    for (int n = 1; n <= kJudges; ++n) {
        const std::string whole = std::to_string(5 + n) + ".00";
        const std::string quarter = std::to_string(5 + n) + (n == 1 ? ".25" : n == 2 ? ".50" : ".75");
        ASSERT_NO_FATAL_FAILURE(judgeTouches(n, "skills", 1, wholeKey(5 + n), whole));
        ASSERT_NO_FATAL_FAILURE(judgeTouches(n, "skills", 1, quarterKey(n), quarter));
        EXPECT_NE(judges[n - 1]->file("Kelvo.logx").find("zav_component_changed (1," + quarter + ")\r\n"),
                  std::string::npos)
            << judges[n - 1]->file("Kelvo.logx");
    }

    // Each judge's mark came back to that judge alone.
    for (int n = 1; n <= kJudges; ++n) {
        for (int other = 1; other <= kJudges; ++other) {
            const std::string quarter = std::to_string(5 + other) + (other == 1 ? ".25" : other == 2 ? ".50" : ".75");
            if (other == n)
                continue;
            EXPECT_EQ(judges[n - 1]->output().find(fromExpert("M01" + padded(quarter))), std::string::npos)
                    << judges[n - 1]->name() << " got judge " << other << "'s mark";
        }
    }

    // The server accepts each judge's marks; only that judge hears of it.
    for (int n = 1; n <= kJudges; ++n)
        ASSERT_TRUE(calc.write("F" + judgeNumber(n) + "1\r\n"));
    for (int n = 1; n <= kJudges; ++n) {
        RinkStation& judge = *judges[n - 1];
        const std::string accepted = "F" + judgeNumber(n) + "1";
        EXPECT_TRUE(waitLong([&] { return judge.messageLog().find(logged("expert", accepted)) != std::string::npos; }))
            << judge.name() << "\n" << judge.messageLog();
        EXPECT_NE(judge.file("Kelvo.logx").find("zav_message_raw (expert,0," + accepted + ")\r\n"), std::string::npos)
            << judge.file("Kelvo.logx");
    }
    // No judge heard another's.
    for (int n = 1; n <= kJudges; ++n) {
        for (int other = 1; other <= kJudges; ++other) {
            if (other == n)
                continue;
            EXPECT_EQ(judges[n - 1]->output().find(fromExpert("F" + judgeNumber(other) + "1")), std::string::npos)
                << judges[n - 1]->name() << " heard judge " << other << "'s acceptance";
        }
    }

    // The expert station loses its power; every judge notices.
    expert.kill();
    for (auto& judge : judges)
        EXPECT_TRUE(waitLong([&] { return judge->outputCount("Client disconnected:") >= 1; }))
            << judge->name() << "\n" << judge->output();

    // Started again in its directory and given its service again, it serves on the port it kept,
    // and the judges' links find it by themselves and announce their numbers again.
    ASSERT_NO_FATAL_FAILURE(startExpert(2));
    EXPECT_EQ(serve(), hubPort);
    ASSERT_NO_FATAL_FAILURE(judgesBack());

    // The judges go on with the composition; their marks reach the server under their numbers
    // again, and come back to each of them alone.
    for (int n = 1; n <= kJudges; ++n)
        ASSERT_NO_FATAL_FAILURE(judgeTouches(n, "composition", 2, wholeKey(4 + n), std::to_string(4 + n) + ".00"));

    // The server moves on to the next participant, and every judge's controller takes her on.
    ASSERT_NO_FATAL_FAILURE(serverSends("PC02", "PC02"));
    for (auto& judge : judges)
        EXPECT_TRUE(waitLong([&] { return occurrences(judge->file("Kelvo.logx"), "video_resync ()\r\n") == 2; }))
            << judge->name() << "\n" << judge->file("Kelvo.logx");
}
