// A rehearsal of the DV cutter with the expert station: the test plays the calculation server;
// an expert station (the client's test build) and the cutter (its test build, on a synthetic PAL
// camera) run as processes of their own, each in a working directory and a process group of its
// own, linked by loopback addresses. The expert station's cutter link is a client to the cutter's
// port. The cutter is played through the lines its test build reads and read back from its log,
// its standard output and its mirror's datagrams.

#include "brisco/tests/linkFixture.h"
#include "corvane/tests/calcServer.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/rinkStation.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using corvanetest::CalcServer;
using vtest::RinkStation;

namespace {

// Processes under the sanitizers share the machine: starting one takes seconds.
constexpr std::chrono::milliseconds kDeadline{90000};

bool waitLong(const std::function<bool()>& condition)
{
    return vtest::waitFor(condition, kDeadline);
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The expert station: its link to the calculation server, and its cutter link, a client to the
// cutter's port, reconnecting by itself.
std::string expertLayout(int calcPort, int cutterPort)
{
    return "<uiScoreBase name=\"root\" type=\"expert\">\n"
           "  <KelvoLog />\n"
           "  <ZAVCommClient name=\"calc_link\" type=\"calc\" index=\"0\" ip=\"127.0.0.1\" port=\"" +
           std::to_string(calcPort) +
           "\" log=\"2\" />\n"
           "  <ZAVCommClient name=\"cutter_link\" type=\"cutter\" index=\"0\" ip=\"127.0.0.1\" port=\"" +
           std::to_string(cutterPort) +
           "\" log=\"2\" />\n"
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\" />\n"
           "</uiScoreBase>\n";
}

class BriscoRehearsal : public testing::Test {
protected:
    std::string briscoLog() const { return cutter.file("Brisco.log"); }

    // Sends a line to the cutter and waits for its echo, which begins with `echo`.
    std::string act(const std::string& line, const std::string& echo)
    {
        const size_t before = occurrences("\n" + cutter.output(), "\n" + echo);
        EXPECT_TRUE(cutter.send(line));
        std::string out;
        EXPECT_TRUE(waitLong([&] {
            out = "\n" + cutter.output();
            return occurrences(out, "\n" + echo) > before || !cutter.running();
        })) << line << "\n" << out;
        const size_t at = out.rfind("\n" + echo);
        if (at == std::string::npos)
            return {};
        return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    }
    void press(const std::string& caption) { act("press " + caption, "press " + caption + " at "); }
    // Answers the cutter's question. Its input reader gives up when no question shows, and says
    // so: the answer then reached nothing, and the steps after it would fail far from the cause.
    void answerYes() { ASSERT_EQ(act("answer yes", "answer yes"), "answer yes"); }

    // The server sends a line; the cutter has it once it printed it.
    void serverSends(const std::string& line)
    {
        const size_t before = occurrences(cutter.output(), "data: " + line);
        ASSERT_TRUE(calc.write(line + "\r\n"));
        ASSERT_TRUE(waitLong([&] { return occurrences(cutter.output(), "data: " + line) > before; }))
            << line << "\n" << cutter.output() << "\n" << expert.output();
    }

    // Waits until the server has received a line that matches `pattern` after the first `from`
    // bytes; its captures.
    std::vector<std::string> serverGets(const std::string& pattern, size_t from = 0)
    {
        const std::regex line("(?:^|\n)" + pattern + "\r\n");
        std::smatch found;
        std::string text;
        EXPECT_TRUE(waitLong([&] {
            text = calc.received().substr(std::min(from, calc.received().size()));
            return std::regex_search(text, found, line);
        })) << pattern << "\nserver got:\n" << text << "\n" << cutter.output();
        std::vector<std::string> captures;
        for (const auto& capture : found)
            captures.push_back(capture.str());
        return captures;
    }

    void startExpert(int connection)
    {
        ASSERT_TRUE(expert.start());
        ASSERT_TRUE(waitLong([&] { return calc.accepted() >= connection || !expert.running(); }));
        ASSERT_TRUE(expert.running()) << expert.file("stderr.txt");
        // Connected to the cutter: the cutter's label says so.
        ASSERT_TRUE(waitLong([&] {
            return act("look connection", "look connection").find("connected to 127.0.0.1") != std::string::npos;
        }));
    }

    CalcServer calc;
    btest::DatagramCatcher mirror;
    RinkStation expert{"expert"};
    RinkStation cutter{"cutter", "BriscoTouch"};
};

TEST_F(BriscoRehearsal, RecordsAndMarksWithTheExpertStation)
{
    ASSERT_TRUE(calc.listening());
    const uint16_t cutterPort = vtest::unusedPort();
    ASSERT_TRUE(cutter.writeFile("dvcutter.ini", "[gui]\nfullscreen=1\n[zav]\nport=" + std::to_string(cutterPort) +
                                                     "\nudp=" + std::to_string(mirror.port()) +
                                                     "\nudpaddr=127.255.255.255\n[dv]\nfile=brisco.dv\n"));
    cutter.setEnvironment("VPLATFORM_DV_DEVICES", "synthetic:pal");
    ASSERT_TRUE(cutter.start());
    ASSERT_TRUE(expert.setLayout(expertLayout(calc.port(), cutterPort)));
    ASSERT_NO_FATAL_FAILURE(startExpert(1));

    // 1. The event: the participant and the element names reach the cutter's buttons and log.
    for (const char* line : {"PC01", "E013Lz+3T", "E072A"})
        ASSERT_NO_FATAL_FAILURE(serverSends(line));
    EXPECT_NE(act("look element 1", "look element 1").find("name \"3Lz+3T\""), std::string::npos);
    EXPECT_NE(act("look element 7", "look element 7").find("name \"2A\""), std::string::npos);
    EXPECT_NE(briscoLog().find("    in - E013Lz+3T"), std::string::npos) << briscoLog();

    // 2. START RECORDING: the server hears of the recording and its frame rate.
    size_t mark = calc.received().size();
    press("START RECORDING");
    serverGets("XR", mark);
    serverGets("XN25", mark);
    ASSERT_TRUE(waitLong([&] { return briscoLog().find("rec started = 1") != std::string::npos; })) << briscoLog();

    // 3. Four marks, each once the one before came back, at frames that follow each other.
    long long last = -1;
    for (const char* head : {"XI01", "XO01", "XI02", "XO02"}) {
        SCOPED_TRACE(head);
        mark = calc.received().size();
        press("RECORD");
        const std::vector<std::string> point = serverGets(std::string(head) + "(\\d+)", mark);
        ASSERT_EQ(point.size(), 2u);
        const long long frame = std::stoll(point[1]);
        EXPECT_GE(frame, last);
        last = frame;
        ASSERT_TRUE(waitLong([&] { return cutter.output().find("data: " + std::string(head)) != std::string::npos; }));
    }

    // 4. STOP, answered yes: "XS"; the server's review mark colours element 7.
    mark = calc.received().size();
    press("STOP RECORDING");
    ASSERT_NO_FATAL_FAILURE(answerYes());
    serverGets("XS", mark);
    ASSERT_TRUE(waitLong([&] { return briscoLog().find("rec stopped  (live=1)") != std::string::npos; })) << briscoLog();
    ASSERT_NO_FATAL_FAILURE(serverSends("R071"));
    EXPECT_TRUE(waitLong([&] { return act("look element 7", "look element 7").find("c04040") != std::string::npos; }));
    EXPECT_NE(act("look element 6", "look element 6").find("4040c0"), std::string::npos);

    // 5. The mirror: every message and log line as a datagram.
    ASSERT_TRUE(waitLong([&] {
        for (const std::string& d : mirror.datagrams())
            if (d.rfind("   out:XR", 0) == 0)
                return true;
        return false;
    }));
    bool raw = false;
    for (const std::string& d : mirror.datagrams())
        raw = raw || d == "XS";
    EXPECT_TRUE(raw);

    // 6. The expert station loses its power: the cutter works alone, through its loop-back (Ctrl+Q
    // answered yes: "XS" comes straight back); it comes back and connects again, and the same
    // "XS" reaches the server.
    expert.kill();
    ASSERT_TRUE(waitLong([&] { return act("look connection", "look connection") == "look connection \"\""; }));
    act("key Ctrl+Q", "key Ctrl+Q");
    ASSERT_NO_FATAL_FAILURE(answerYes());
    EXPECT_TRUE(waitLong([&] { return briscoLog().find("  loop - XS\r\n") != std::string::npos; })) << briscoLog();
    ASSERT_NO_FATAL_FAILURE(startExpert(2));
    mark = calc.received().size();
    act("key Ctrl+Q", "key Ctrl+Q");
    ASSERT_NO_FATAL_FAILURE(answerYes());
    serverGets("XS", mark);

    // 7. Escape, answered yes: "XS" as the recording's end, and the cutter leaves nothing behind.
    mark = calc.received().size();
    act("key Escape", "key Escape");
    ASSERT_NO_FATAL_FAILURE(answerYes());
    serverGets("XS", mark);
    EXPECT_EQ(cutter.waitExit(kDeadline), 0) << cutter.file("stderr.txt");
    EXPECT_NE(briscoLog().find("action - REC termination"), std::string::npos);
    EXPECT_EQ(briscoLog().substr(briscoLog().size() - 4), "\r\n\r\n");
    // The cutter never sends a clock message.
    EXPECT_EQ(calc.received().find("XT"), std::string::npos);
}

} // namespace
