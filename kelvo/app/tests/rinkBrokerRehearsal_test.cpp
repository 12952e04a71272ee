// A rink rehearsal where the judges find the expert station through the LAN broker, as at the
// rink, while another station keeps starting: the test plays the calculation server and that
// new station, whose broker asks for services every half second. One machine's stations use the
// broker on loopback: each station has a loopback address of its own for what its broker sends,
// the brokers share one UDP port (the new station's, which the system chose) and broadcast on
// the loopback network, and the hub listens on the expert's address.
//
// Every question makes the hub answer; a judge's link that is connected to the hub stays on its
// connection for both datagrams. Meanwhile the test touches every judge's buttons: a help call
// touched right after the question must be answered by the judge's screen and reach the server,
// a mark touched on its component row must reach the server, the server's answer to that judge
// must reach that judge alone, and the mark must come back to it through the hub.
//
// RINK_BROKER_QUERIES sets the number of questions: a few by default, so that the test fits
// `make test`; 300 (two and a half minutes of questions) for a long rehearsal by hand.

#include "kelvo/app/Q7Comm.h"
#include "kelvo/app/tests/peerServer.h"
#include "kelvo/app/tests/rinkMarks.h"
#include "tests/support/rinkStation.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <sys/stat.h>

using vtest::RinkStation;
using vtest::judgeNumber;
using vtest::Key;
using vtest::occurrences;
using vtest::padded;
using vtest::wholeKey;

namespace {

// Five processes under the sanitizers share the machine: starting one takes seconds.
constexpr std::chrono::milliseconds kStationDeadline{90000};

// The new station asks every half second.
constexpr std::chrono::milliseconds kQueryPeriod{500};

constexpr int kDefaultQueries = 20;
constexpr int kJudges = 3;

// The loopback addresses the stations' brokers send from, and where the hub listens.
constexpr const char* kHubAddress = "127.0.0.2";
constexpr uint32_t kNewStationAddress = 0x7F000009;
constexpr uint32_t kLoopbackBroadcast = 0x7FFFFFFF;

int queriesToSend()
{
    const char* text = std::getenv("RINK_BROKER_QUERIES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : kDefaultQueries;
}

std::string judgeSource(int number)
{
    return "127.0.0." + std::to_string(2 + number);
}

// The broker settings of a station on this machine: the shared port, the loopback broadcast, and
// the station's own source address.
std::string brokerAttributes(uint32_t brokerPort, const std::string& source)
{
    return " q7port=\"" + std::to_string(brokerPort) + "\" q7broadcast=\"127.255.255.255\" q7source=\"" + source +
           "\"";
}

// The expert station: the controller as an expert, its link to the calculation server, and the
// judges' hub, which the operator's button makes serve the service "rink" on a port of the
// system's choice, announced through the broker.
std::string expertLayout(int calcPort, uint32_t brokerPort)
{
    return "<uiScoreBase name=\"root\" type=\"expert\">\n"
           "  <KelvoLog />\n"
           "  <ZAVCommClient name=\"calc_link\" type=\"calc\" index=\"0\" ip=\"127.0.0.1\" port=\"" +
           std::to_string(calcPort) +
           "\" log=\"4\" />\n"
           "  <ZAVCommMapper name=\"hub\" type=\"judge\" index=\"0\" judges=\"3\" log=\"2\" q7=\"rink\"" +
           brokerAttributes(brokerPort, kHubAddress) + " bindip=\"" + kHubAddress +
           "\" rink=\"0\" />\n"
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\">\n"
           "    " + vtest::kServeButton + "\n"
           "    <uiCommInfo type=\"judges\" x=\"0.05\" y=\"0.3\" width=\"0.9\" height=\"0.2\" color=\"0x000000\" />\n"
           "  </uiPanel>\n"
           "  <uiPanel name=\"Expert\" show=\"0\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\">\n"
           "    <uiCommInfo type=\"judges\" x=\"0.05\" y=\"0.05\" width=\"0.9\" height=\"0.15\" color=\"0x000000\" />\n"
           "  </uiPanel>\n"
           "</uiScoreBase>\n";
}

// A judge station: the controller as judge `number`, its link to the expert station found by the
// service name "rink", and the judge's panel that a participant brings up: two component rows
// with their marks, the state of the judge's marks and the help button.
std::string judgeLayout(int number, uint32_t brokerPort)
{
    return "<uiScoreBase name=\"root\" type=\"judge" + std::to_string(number) +
           "\">\n"
           "  <KelvoLog />\n"
           "  <ZAVCommClient name=\"expert_link\" type=\"expert\" index=\"0\" q7=\"rink\"" +
           brokerAttributes(brokerPort, judgeSource(number)) +
           " log=\"4\" />\n"
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x402A58\">\n"
           "    <uiCommInfo type=\"links\" x=\"0.05\" y=\"0.3\" width=\"0.9\" height=\"0.2\" color=\"0x000000\" />\n"
           "  </uiPanel>\n"
           "  <uiPanel name=\"Judge\" show=\"0\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x203848\">\n"
           "    <uiScoreComponentButton name=\"skills_mark\" mark=\"1\" text=\"Skating|Skills\" x=\"0.35\" y=\"0.02\""
           " width=\"0.18\" height=\"0.22\" textcolor=\"0xE0E0E0\" />\n"
           "    <uiScoreComponentButton name=\"composition_mark\" mark=\"2\" text=\"Composition\" x=\"0.55\""
           " y=\"0.02\" width=\"0.18\" height=\"0.22\" textcolor=\"0xE0E0E0\" />\n"
           "    <uiScoreButton name=\"marks_state\" type=\"zav_send_marks\" x=\"0.77\" y=\"0.02\" width=\"0.2\""
           " height=\"0.22\" />\n"
           "    <uiScoreButton name=\"help\" type=\"zav_help\" x=\"0.05\" y=\"0.7\" width=\"0.25\" height=\"0.2\" />\n"
           "    <uiScoreComponent name=\"skills\" mark=\"1\" text=\"Skating Skills\" x=\"0.35\" y=\"0.27\""
           " width=\"0.63\" height=\"0.35\" color=\"0x283848\" textcolor=\"0xC0D0E0\">Edges\nSpeed</uiScoreComponent>\n"
           "    <uiScoreComponent name=\"composition\" mark=\"2\" text=\"Composition\" x=\"0.35\" y=\"0.64\""
           " width=\"0.63\" height=\"0.35\" color=\"0x283848\" textcolor=\"0xC0D0E0\">Pattern\nPhrasing</uiScoreComponent>\n"
           "  </uiPanel>\n"
           "</uiScoreBase>\n";
}

// What the receive handler prints for a line from the expert station.
std::string fromExpert(const std::string& line)
{
    return "msg [expert  0] " + line + "\n";
}

// A station's standard output from `offset` on: a whole session's output is long, and the test
// reads it while it waits.
std::string outputFrom(const RinkStation& station, size_t offset)
{
    std::ifstream in(station.directory() + "/stdout.txt", std::ios::binary);
    if (!in)
        return {};
    in.seekg(static_cast<std::streamoff>(offset));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t outputSize(const RinkStation& station)
{
    struct stat facts {};
    if (::stat((station.directory() + "/stdout.txt").c_str(), &facts) != 0)
        return 0;
    return static_cast<size_t>(facts.st_size);
}

// The end of a long output, for a failure's message.
std::string lastPart(const std::string& text)
{
    constexpr size_t kShown = 6000;
    return text.size() > kShown ? "...\n" + text.substr(text.size() - kShown) : text;
}

// True when the judge's link, in the output since the question, has heard `datagrams` broker
// datagrams, finished reopening its port, is connected on the port it opened last and has told
// the hub its number on that connection: what the judge sends from now on reaches the hub after
// its number, until the next datagram.
bool linkSettled(const std::string& since, int number, size_t datagrams)
{
    if (occurrences(since, "-------Q7-----") < datagrams)
        return false;
    const size_t reopened = since.rfind("  connect to ");
    if (reopened == std::string::npos || since.find(" success\n", reopened) == std::string::npos)
        return false;
    // The old connection reports its end before the new one can come up, within the reopen.
    const size_t up = since.rfind("Client connected:");
    const size_t down = since.rfind("Client disconnected:");
    if (up == std::string::npos || up < reopened || (down != std::string::npos && down > up))
        return false;
    const size_t told = since.rfind("<out[expert  0] YJ" + judgeNumber(number) + "\n");
    return told != std::string::npos && told > up;
}

class RinkBrokerRehearsal : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calc.listening());
        // The new station's broker takes the shared port first, so no other program has it.
        newStation.configure(0, {kLoopbackBroadcast}, kNewStationAddress);
        ASSERT_TRUE(newStation.start());
        brokerPort = newStation.port();
        ASSERT_GT(brokerPort, 0u);
        for (int i = 0; i < kJudges; ++i)
            judges[i] = std::make_unique<RinkStation>("judge" + std::to_string(i + 1));
    }

    static bool waitLong(const std::function<bool()>& condition)
    {
        return vtest::waitFor(condition, kStationDeadline);
    }

    RinkStation& judge(int number) { return *judges[static_cast<size_t>(number - 1)]; }

    // True when the judge's link, in the output since a question, has heard `datagrams` broker
// datagrams and stayed on its connection: it opened nothing and lost no connection meanwhile.
bool linkStayed(const std::string& since, size_t datagrams)
{
    return occurrences(since, "-------Q7-----") >= datagrams && since.find("  connect to ") == std::string::npos &&
           since.find("Client disconnected:") == std::string::npos;
}

// Where each judge's output stands now.
    std::array<size_t, kJudges> outputMarks()
    {
        std::array<size_t, kJudges> marks{};
        for (int n = 1; n <= kJudges; ++n)
            marks[static_cast<size_t>(n - 1)] = outputSize(judge(n));
        return marks;
    }

    // Judge `number` heard `datagrams` datagrams since `mark` and its link is up again.
    void linkSettles(int number, size_t mark, size_t datagrams, const std::string& when)
    {
        RinkStation& j = judge(number);
        ASSERT_TRUE(waitLong([&] { return linkSettled(outputFrom(j, mark), number, datagrams) || !j.running(); }))
            << j.name() << "'s link did not come up again " << when << "\n"
            << lastPart(outputFrom(j, mark));
        ASSERT_TRUE(j.running()) << j.name() << " ended " << when << "\n" << j.file("stderr.txt");
    }

    // Judge `number` heard `datagrams` datagrams since `mark` and its link stayed connected.
    void linkStays(int number, size_t mark, size_t datagrams, const std::string& when)
    {
        RinkStation& j = judge(number);
        ASSERT_TRUE(waitLong([&] { return occurrences(outputFrom(j, mark), "-------Q7-----") >= datagrams || !j.running(); }))
            << j.name() << " did not hear the broker " << when << "\n"
            << lastPart(outputFrom(j, mark));
        ASSERT_TRUE(j.running()) << j.name() << " ended " << when << "\n" << j.file("stderr.txt");
        EXPECT_TRUE(linkStayed(outputFrom(j, mark), datagrams))
            << j.name() << "'s link left its connection " << when << "\n" << lastPart(outputFrom(j, mark));
    }

    // The server sends a line to the expert station, which relays it to every judge.
    void serverSends(const std::string& line, const std::string& judgesSee)
    {
        ASSERT_TRUE(calc.write(line + "\r\n"));
        for (auto& j : judges)
            ASSERT_TRUE(waitLong([&] { return j->output().find(fromExpert(judgesSee)) != std::string::npos; }))
                << j->name() << " never got " << judgesSee << "\n" << lastPart(j->output());
    }

    vtest::PeerServer calc;
    Q7Comm newStation;
    uint32_t brokerPort = 0;
    RinkStation expert{"expert"};
    std::array<std::unique_ptr<RinkStation>, kJudges> judges;
};

} // namespace

TEST_F(RinkBrokerRehearsal, JudgesAnswerEveryTouchWhileANewStationAsksTheBrokerAgainAndAgain)
{
    const int queries = queriesToSend();

    ASSERT_TRUE(expert.setLayout(expertLayout(calc.port(), brokerPort)));
    ASSERT_TRUE(expert.start());
    ASSERT_TRUE(waitLong([&] { return calc.connections() == 1 || !expert.running(); }));
    ASSERT_TRUE(expert.running()) << expert.file("stderr.txt");
    ASSERT_TRUE(expert.touch("serve"));
    ASSERT_TRUE(waitLong([&] { return vtest::portInSettings(expert.directory(), "rink") > 0; })) << expert.output();

    // Each judge station asks for the service as it starts, and the hub's answer brings its link
    // up. The judges already seated hear the question and the answer, and stay connected.
    for (int n = 1; n <= kJudges; ++n) {
        const std::array<size_t, kJudges> marks = outputMarks();
        ASSERT_TRUE(judge(n).setLayout(judgeLayout(n, brokerPort)));
        ASSERT_TRUE(judge(n).start());
        ASSERT_NO_FATAL_FAILURE(linkSettles(n, 0, 1, "after its start"));
        const std::string when = "after judge " + std::to_string(n) + "'s start";
        for (int seated = 1; seated < n; ++seated)
            ASSERT_NO_FATAL_FAILURE(linkStays(seated, marks[static_cast<size_t>(seated - 1)], 2, when));
    }

    // The server opens the segment and puts the first participant on: every judge's panel comes up.
    ASSERT_NO_FATAL_FAILURE(serverSends("NTRink rehearsal", "NTRink rehearsal"));
    ASSERT_NO_FATAL_FAILURE(serverSends("CSFSLadies", "CSFSLadies"));
    ASSERT_NO_FATAL_FAILURE(serverSends("TSLadies Short Program", "TSLadies Short Program"));
    ASSERT_NO_FATAL_FAILURE(serverSends("P01Anna Example                  GER", "P01Anna Example                  GER"));
    ASSERT_NO_FATAL_FAILURE(serverSends("PC01", "PC01"));

    const auto start = std::chrono::steady_clock::now();
    for (int q = 1; q <= queries; ++q) {
        SCOPED_TRACE("question " + std::to_string(q));
        // The questions come at the new station's pace, whatever the stations do meanwhile: the
        // load of the rehearsal, not a wait for anything.
        std::this_thread::sleep_until(start + kQueryPeriod * (q - 1));
        const std::array<size_t, kJudges> marks = outputMarks();
        newStation.query();

        // Every judge calls for help while the question and the answer reach its broker; its
        // screen answers the touch, and the call reaches the server.
        std::array<size_t, kJudges> calls{};
        for (int n = 1; n <= kJudges; ++n) {
            calls[static_cast<size_t>(n - 1)] = occurrences(calc.received(), "L" + judgeNumber(n) + "1\r\n");
            ASSERT_TRUE(judge(n).touch("help"));
        }
        for (int n = 1; n <= kJudges; ++n) {
            RinkStation& j = judge(n);
            const size_t mark = marks[static_cast<size_t>(n - 1)];
            ASSERT_TRUE(waitLong([&] { return outputFrom(j, mark).find("touch help ") != std::string::npos; }))
                << j.name() << "'s screen did not answer a touch\n" << lastPart(outputFrom(j, mark));
            const size_t earlier = calls[static_cast<size_t>(n - 1)];
            ASSERT_TRUE(waitLong([&] { return occurrences(calc.received(), "L" + judgeNumber(n) + "1\r\n") > earlier; }))
                << j.name() << "'s help call never reached the server\n" << lastPart(outputFrom(j, mark));
        }

        // The question and the hub's answer: every judge's link stayed on its connection.
        for (int n = 1; n <= kJudges; ++n)
            ASSERT_NO_FATAL_FAILURE(linkStays(n, marks[static_cast<size_t>(n - 1)], 2, "after the question"));

        // Every judge marks a component, a row and a value of its own each time. The mark reaches
        // the server under the judge's number, and comes back to the judge through the hub.
        const int component = q % 2 ? 1 : 2;
        const std::string row = component == 1 ? "skills" : "composition";
        const auto wholeOf = [&](int n) { return 1 + (q + n) % 9; };
        const auto valueOf = [&](int n) { return padded(std::to_string(wholeOf(n)) + ".00"); };
        const auto sentBy = [&](int n) { return "M" + judgeNumber(n) + judgeNumber(component) + valueOf(n) + "\r\n"; };
        std::array<size_t, kJudges> before{};
        for (int n = 1; n <= kJudges; ++n) {
            before[static_cast<size_t>(n - 1)] = occurrences(calc.received(), sentBy(n));
            const Key key = wholeKey(wholeOf(n));
            ASSERT_TRUE(judge(n).touch(row, key.fx, key.fy));
        }
        for (int n = 1; n <= kJudges; ++n) {
            RinkStation& j = judge(n);
            const size_t since = marks[static_cast<size_t>(n - 1)];
            const size_t earlier = before[static_cast<size_t>(n - 1)];
            ASSERT_TRUE(waitLong([&] { return occurrences(calc.received(), sentBy(n)) > earlier; }))
                << j.name() << "'s mark " << sentBy(n) << "never reached the server\n"
                << lastPart(outputFrom(j, since));
            const std::string back = fromExpert("M" + judgeNumber(component) + valueOf(n));
            ASSERT_TRUE(waitLong([&] { return outputFrom(j, since).find(back) != std::string::npos; }))
                << j.name() << "'s mark did not come back to it\n" << lastPart(outputFrom(j, since));
        }

        // The server answers each judge's call; the answer reaches that judge.
        for (int n = 1; n <= kJudges; ++n)
            ASSERT_TRUE(calc.write("*" + judgeNumber(n) + "\r\n"));
        for (int n = 1; n <= kJudges; ++n) {
            RinkStation& j = judge(n);
            const size_t since = marks[static_cast<size_t>(n - 1)];
            const std::string answer = fromExpert("*" + judgeNumber(n));
            ASSERT_TRUE(waitLong([&] { return outputFrom(j, since).find(answer) != std::string::npos; }))
                << j.name() << " did not get the server's answer\n" << lastPart(outputFrom(j, since));
        }
    }

    // Each judge got the server's answers to it once each, and none of the others'.
    for (int n = 1; n <= kJudges; ++n) {
        EXPECT_TRUE(judge(n).running()) << judge(n).name();
        const std::string output = judge(n).output();
        for (int other = 1; other <= kJudges; ++other)
            EXPECT_EQ(occurrences(output, fromExpert("*" + judgeNumber(other))), other == n ? static_cast<size_t>(queries) : 0u)
                << judge(n).name() << ", answers to judge " << other;
    }
}
