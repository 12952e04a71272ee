// The replay host's life beside its station: a station of the client's test build whose layout
// holds the host object on a fixed port of the test's choice, and Pellam from the build's folder
// hosting its DV engine over the synthetic camera of the station's environment. The station
// serves one host; a host whose station was killed ends by itself; a station restarted at once
// ends up with exactly one host.

#include "kelvo/replay/tests/rehearsalFiles.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/rinkStation.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

using vtest::logOf;
using vtest::pellamsOf;
using vtest::waitLong;

namespace {

// The host object on `port`, showing over the left part of the station's window, and a button
// that pauses the replay.
std::string layoutOn(uint16_t port)
{
    return "<uiScoreBase name=\"root\" type=\"expert\">\n"
           "  <KelvoLog />\n"
           "  <OxbelCore2 name=\"replay\" port=\"" +
           std::to_string(port) +
           "\" uix=\"0\" uiy=\"0\" uiwidth=\"320\" uiheight=\"240\" uishow=\"1\" />\n"
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\">\n"
           "    <uiButton name=\"pause\" x=\"0.6\" y=\"0.6\" width=\"0.2\" height=\"0.1\" text=\"Pause\""
           " cmd=\"video_pause\" />\n"
           "  </uiPanel>\n"
           "</uiScoreBase>\n";
}

bool gone(pid_t pid)
{
    errno = 0;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

class HostLifetime : public testing::Test {
protected:
    // Starts the station and waits until its Pellam connected.
    void start(vtest::RinkStation& station)
    {
        ASSERT_TRUE(station.setLayout(layoutOn(port)));
        station.setEnvironment("VPLATFORM_DV_DEVICES", "synthetic:pal");
        ASSERT_TRUE(station.start());
        ASSERT_TRUE(waitLong([&] { return station.outputCount("connected to videoreplay") >= 1 || !station.running(); }))
            << station.output() << station.file("stderr.txt");
        ASSERT_TRUE(station.running()) << station.file("stderr.txt");
    }

    // Kills the station alone, as a power cut of the client would, and reaps it: the host it
    // started lives on.
    static void killAlone(vtest::RinkStation& station)
    {
        ASSERT_EQ(::kill(station.pid(), SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(station.pid(), &status, 0), station.pid());
    }

    const uint16_t port = vtest::unusedPort();
};

} // namespace

TEST_F(HostLifetime, TheStationRefusesASecondHostAndItsOwnKeepsWorking)
{
    vtest::RinkStation station("station");
    ASSERT_NO_FATAL_FAILURE(start(station));
    const std::vector<pid_t> hosts = pellamsOf(station.pid());
    ASSERT_EQ(hosts.size(), 1u);

    // Another local process on the link: closed at once, it hears nothing, and its key never
    // reaches the station.
    vtest::LoopbackPeer intruder = vtest::LoopbackPeer::tcpClient("127.0.0.1", port);
    ASSERT_TRUE(intruder.valid());
    ASSERT_TRUE(waitLong([&] { return intruder.peerClosed(); })) << station.output();
    EXPECT_EQ(intruder.receiveNow(), "");
    intruder.send("key;F7;0;0\n");
    EXPECT_TRUE(waitLong([&] { return station.outputCount("videoreplay: a second host (127.0.0.1:") == 1; }))
        << station.output();

    // The station's own host goes on obeying it.
    ASSERT_TRUE(station.touch("pause"));
    EXPECT_TRUE(waitLong([&] { return logOf(station, "Pellam_").find(": pause\r\n") != std::string::npos; }))
        << logOf(station, "Pellam_") << station.output();
    EXPECT_EQ(pellamsOf(station.pid()), hosts);
}

TEST_F(HostLifetime, AHostWhoseStationWasKilledEndsByItself)
{
    vtest::RinkStation station("station");
    ASSERT_NO_FATAL_FAILURE(start(station));
    const std::vector<pid_t> hosts = pellamsOf(station.pid());
    ASSERT_EQ(hosts.size(), 1u);

    killAlone(station);
    const auto killed = std::chrono::steady_clock::now();
    // Five seconds without a station, and the host ends its loop; it prints where its station
    // printed. On a loaded machine its timer may come late: the test waits for the end, not a time.
    EXPECT_TRUE(waitLong([&] { return station.outputCount("Pellam: no station for 5 s, ending") == 1; }))
        << "the host's own end, awaited for " << vtest::kStationDeadline.count() << " ms, never came\n"
        << station.output() << logOf(station, "Pellam_");
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed);
    std::printf("the host ended its loop %lld ms after its station\n", static_cast<long long>(waited.count()));
    EXPECT_TRUE(waitLong([&] { return gone(hosts[0]) || pellamsOf(station.pid()).empty(); }));
}

TEST_F(HostLifetime, AStationRestartedAtOnceEndsUpWithExactlyOneHost)
{
    auto first = std::make_unique<vtest::RinkStation>("station");
    ASSERT_NO_FATAL_FAILURE(start(*first));
    const pid_t firstGroup = first->pid();
    ASSERT_EQ(pellamsOf(firstGroup).size(), 1u);

    killAlone(*first);
    // The same station again, in its own directory.
    vtest::RinkStation second("station");
    ASSERT_NO_FATAL_FAILURE(start(second));
    const auto hosts = [&] {
        std::vector<pid_t> all = pellamsOf(firstGroup);
        const std::vector<pid_t> own = pellamsOf(second.pid());
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    // One host, whichever it is, and that one serves the new station.
    EXPECT_TRUE(waitLong([&] { return hosts().size() == 1; })) << hosts().size() << "\n" << second.output();
    // When the station was slow to start, the old host may end by itself just after it connected,
    // and the new one connects again only later: a pause sent while no host is connected is lost,
    // so the pause goes again each second until the serving host has executed it.
    auto touched = std::chrono::steady_clock::time_point{};
    EXPECT_TRUE(waitLong([&] {
        if (logOf(second, "Pellam_").find(": pause\r\n") != std::string::npos)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now - touched >= std::chrono::seconds(1)) {
            touched = now;
            EXPECT_TRUE(second.touch("pause"));
        }
        return false;
    })) << "no host executed the pause\n"
        << logOf(second, "Pellam_") << second.output();
    EXPECT_EQ(hosts().size(), 1u);
}
