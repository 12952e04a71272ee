// A rink rehearsal where a backup expert station starts and stops again and again while the panel
// works: three judges and the referee, seated at the expert station through the LAN broker,
// receive the calculation server's lines at 20 a second, while the backup announces its own
// service ("open backup <port> <addresses>") as it starts and withdraws it ("close backup
// <port>") as it stops. Those datagrams are another service's business: no judge's link leaves
// its connection, and every line reaches every station once, in order.
//
// The test plays the calculation server and the backup station's broker; the expert station and
// the four panel stations are processes of their own, on the loopback network as in the other
// broker rehearsal.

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
#include <functional>
#include <memory>
#include <string>
#include <thread>

using vtest::RinkStation;

namespace {

// Six processes under the sanitizers share the machine: starting one takes seconds.
constexpr std::chrono::milliseconds kStationDeadline{90000};

// The backup station's starts and stops, a datagram every quarter of a second, and the server's
// lines, twenty a second meanwhile.
constexpr int kBackupStarts = 40;
constexpr std::chrono::milliseconds kDatagramPeriod{250};
constexpr std::chrono::milliseconds kLinePeriod{50};

// The judges and the referee (judge 13).
constexpr std::array<int, 4> kPanel = {1, 2, 3, 13};

// The broker of the test that holds the shared port, and the backup station's.
constexpr uint32_t kHolderAddress = 0x7F000009;
constexpr uint32_t kBackupAddress = 0x7F00000A;
// The port the backup station's hub would serve on; nobody looks for its service here.
constexpr int32_t kBackupServicePort = 7010;

std::string lineNumber(int n)
{
    char text[32];
    std::snprintf(text, sizeof text, "YMline %04d", n);
    return text;
}

class RinkBackupRehearsal : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calc.listening());
        holder.configure(0, {vtest::kLoopbackBroadcast}, kHolderAddress);
        ASSERT_TRUE(holder.start());
        brokerPort = holder.port();
        ASSERT_GT(brokerPort, 0u);
        for (size_t i = 0; i < kPanel.size(); ++i)
            panel[i] = std::make_unique<RinkStation>("judge" + std::to_string(kPanel[i]));
    }

    static bool waitLong(const std::function<bool()>& condition)
    {
        return vtest::waitFor(condition, kStationDeadline);
    }

    // The backup station starts: its broker comes up and announces its service.
    void backupStarts()
    {
        backup.configure(brokerPort, {vtest::kLoopbackBroadcast}, kBackupAddress);
        ASSERT_TRUE(backup.start());
        backup.announce(u"backup", kBackupServicePort);
    }

    vtest::PeerServer calc;
    Q7Comm holder;
    Q7Comm backup;
    uint32_t brokerPort = 0;
    RinkStation expert{"expert"};
    std::array<std::unique_ptr<RinkStation>, kPanel.size()> panel;
};

} // namespace

TEST_F(RinkBackupRehearsal, AnotherServiceStartingAndStoppingDropsNoLinkAndLosesNoLine)
{
    ASSERT_TRUE(expert.setLayout(vtest::expertLayout(calc.port(), brokerPort)));
    ASSERT_TRUE(expert.start());
    ASSERT_TRUE(waitLong([&] { return calc.connections() == 1 || !expert.running(); }));
    ASSERT_TRUE(expert.running()) << expert.file("stderr.txt");
    ASSERT_TRUE(expert.touch("serve"));
    ASSERT_TRUE(waitLong([&] { return vtest::portInSettings(expert.directory(), "rink") > 0; })) << expert.output();

    // Each station asks for the service as it starts, and the hub's answer brings its link up.
    for (size_t i = 0; i < kPanel.size(); ++i) {
        RinkStation& s = *panel[i];
        ASSERT_TRUE(s.setLayout(vtest::judgeLayout(kPanel[i], brokerPort)));
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(waitLong([&] { return vtest::linkSettled(s.output(), kPanel[i], 1) || !s.running(); }))
            << s.name() << "'s link did not come up\n" << vtest::lastPart(s.output());
        ASSERT_TRUE(s.running()) << s.name() << "\n" << s.file("stderr.txt");
    }
    // The server names the segment until every station has it: the hub has seated them all.
    ASSERT_TRUE(vtest::sentUntilEveryStationHasIt(calc, "NTRink rehearsal", panel, kStationDeadline))
        << "the hub did not seat every station\nthe expert station:\n" << vtest::lastPart(expert.output());
    // The last station is seated: what each prints from here on shows its link stayed.
    std::array<size_t, kPanel.size()> seated{};
    for (size_t i = 0; i < kPanel.size(); ++i)
        seated[i] = vtest::outputSize(*panel[i]);

    // The server's lines and the backup's datagrams come at their own pace, whatever the stations
    // do meanwhile: the load of the rehearsal, not a wait for anything.
    int lines = 0;
    int datagrams = 0;
    const auto start = std::chrono::steady_clock::now();
    auto nextLine = start;
    auto nextDatagram = start;
    while (datagrams < 2 * kBackupStarts) {
        if (nextLine <= nextDatagram) {
            std::this_thread::sleep_until(nextLine);
            ASSERT_TRUE(calc.write(lineNumber(++lines) + "\r\n")) << "the expert station left the server";
            nextLine += kLinePeriod;
            continue;
        }
        std::this_thread::sleep_until(nextDatagram);
        if (datagrams % 2 == 0)
            ASSERT_NO_FATAL_FAILURE(backupStarts());
        else
            backup.stop();
        ++datagrams;
        nextDatagram += kDatagramPeriod;
    }

    // Every station heard every datagram of the backup, got every line once and in order, and
    // kept the connection it had.
    const std::string last = vtest::fromExpert(lineNumber(lines));
    for (size_t i = 0; i < kPanel.size(); ++i) {
        RinkStation& s = *panel[i];
        ASSERT_TRUE(waitLong([&] {
            const std::string since = vtest::outputFrom(s, seated[i]);
            return (vtest::occurrences(since, "-------Q7-----") >= static_cast<size_t>(datagrams) &&
                    since.find(last) != std::string::npos) ||
                   !s.running();
        })) << s.name() << " did not get the last line or hear every datagram\n"
            << vtest::lastPart(vtest::outputFrom(s, seated[i]));
        ASSERT_TRUE(s.running()) << s.name() << "\n" << s.file("stderr.txt");
        const std::string since = vtest::outputFrom(s, seated[i]);
        EXPECT_TRUE(vtest::linkStayed(since, static_cast<size_t>(datagrams)))
            << s.name() << "'s link left its connection\n" << vtest::lastPart(since);
        size_t at = 0;
        for (int n = 1; n <= lines; ++n) {
            const std::string line = vtest::fromExpert(lineNumber(n));
            EXPECT_EQ(vtest::occurrences(since, line), 1u) << s.name() << ", line " << n;
            const size_t found = since.find(line, at);
            EXPECT_NE(found, std::string::npos) << s.name() << ", line " << n << " out of order";
            if (found != std::string::npos)
                at = found;
        }
    }
    EXPECT_EQ(expert.outputCount("q7: Judge disconnected"), 0u) << vtest::lastPart(expert.output());
}
