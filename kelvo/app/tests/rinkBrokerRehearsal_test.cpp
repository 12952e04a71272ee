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
#include "kelvo/app/tests/rinkBroker.h"
#include "kelvo/app/tests/rinkMarks.h"
#include "tests/support/rinkStation.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using vtest::RinkStation;
using vtest::expertLayout;
using vtest::fromExpert;
using vtest::judgeLayout;
using vtest::judgeNumber;
using vtest::Key;
using vtest::kLoopbackBroadcast;
using vtest::lastPart;
using vtest::linkSettled;
using vtest::linkStayed;
using vtest::occurrences;
using vtest::outputFrom;
using vtest::outputSize;
using vtest::padded;
using vtest::wholeKey;

namespace {

// Five processes under the sanitizers share the machine: starting one takes seconds.
constexpr std::chrono::milliseconds kStationDeadline{90000};

// The new station asks every half second.
constexpr std::chrono::milliseconds kQueryPeriod{500};

constexpr int kDefaultQueries = 20;
constexpr int kJudges = 3;

// The new station's address.
constexpr uint32_t kNewStationAddress = 0x7F000009;

int queriesToSend()
{
    const char* text = std::getenv("RINK_BROKER_QUERIES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : kDefaultQueries;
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
                << j->name() << " never got " << judgesSee << "\n"
                << lastPart(j->output()) << "\nthe expert station:\n" << lastPart(expert.output());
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

    // The server opens the segment, saying its name until every judge is seated and has it, and
    // puts the first participant on: every judge's panel comes up.
    ASSERT_TRUE(vtest::sentUntilEveryStationHasIt(calc, "NTRink rehearsal", judges, kStationDeadline))
        << "the hub did not seat every judge\nthe expert station:\n" << lastPart(expert.output());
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
