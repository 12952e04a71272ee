// A rink rehearsal under attack. The expert station runs as a process of its own with the links of
// the shipped expert layout: the calculation server's port and the cutter port, which the station
// serves, and the judges' hub. Its open-file limit is held at 1024, soft and hard, as on a machine
// where raising it cannot help; every connection it holds costs it descriptors and a thread.
//
// A device on the rink's network opens many connections from an address of its own on the hub or
// on the cutter port, never says a word and keeps them open; then the calculation server (the
// test) and a judge connect, and the judge gets every line the server sends for the judges, in
// order. Once the device closes its connections, what the station held for them is given back.
// Beside it, a judge that reads 1 KiB a second while the server sends 1,000 lines a second is let
// go by the station, while another judge gets every line.
//
// RINK_SILENT_CONNECTIONS sets the size of the flood: 600 by default, so that the test fits
// `make test` under the sanitizers; 1500 for the full flood by hand. The test prints the
// station's descriptors and threads before, during and after the flood, and how long the station
// took to let the slow judge go.
//
// The station sees a judge's lag in what waits for it in the station itself. What the judge's own
// system has taken and the judge has not read yet is beyond its sight, and Linux lets a socket's
// receive buffer grow to megabytes (net.ipv4.tcp_rmem) for a reader that falls behind: the slow
// judge's receive buffer is held at 4 KiB, as a judge's station whose system keeps little for it.
// RINK_SLOW_JUDGE_RECEIVE_BUFFER sets another size in bytes, 0 the system's own.

#include "kelvo/app/tests/rinkMarks.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/processSockets.h"
#include "tests/support/readingPeer.h"
#include "tests/support/rinkStation.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using vtest::RinkStation;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// A station under the sanitizers on a busy machine takes seconds to start, and longer to work
// through a flood.
constexpr std::chrono::milliseconds kStationDeadline{90000};

constexpr rlim_t kStationFiles = 1024;
// Far more than a station could hold with 1024 descriptors when it took every connection (about
// 330), and still within the common open-file limit of 1024 for the test's own sockets.
constexpr int kDefaultSilent = 600;
// What the test needs besides the flood's sockets: the judges, the server, the program's own.
constexpr rlim_t kTestFiles = 256;

// The lines the server sends once the judge is there.
constexpr int kLines = 2000;

// The flood comes from an address of its own, the stations from 127.0.0.1.
constexpr const char* kFloodAddress = "127.0.0.9";

int silentConnections()
{
    const char* text = std::getenv("RINK_SILENT_CONNECTIONS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : kDefaultSilent;
}

// The slow judge's receive buffer in bytes; 0 for the system's own, which grows.
int slowJudgeReceiveBuffer()
{
    const char* text = std::getenv("RINK_SLOW_JUDGE_RECEIVE_BUFFER");
    return text ? std::atoi(text) : 4096;
}

// The expert station: the controller as an expert with the shipped layout's links, the
// calculation server's and the cutter's served on ports of their own, and the judges' hub, which
// the operator's button makes serve the service "rink" on a port it chooses and keeps in
// "Kelvo_Port.ini". Its broker reaches no other station.
std::string expertLayout(uint16_t calcPort, uint16_t cutterPort)
{
    return "<uiScoreBase name=\"root\" type=\"expert\">\n"
           "  <ZAVCommClient name=\"calc_link\" type=\"calc\" index=\"0\" ip=\"\" bindip=\"127.0.0.1\" port=\"" +
           std::to_string(calcPort) + "\" log=\"1\" />\n"
           "  <ZAVCommClient name=\"cutter_link\" type=\"cutter\" index=\"0\" ip=\"\" bindip=\"127.0.0.1\" port=\"" +
           std::to_string(cutterPort) + "\" log=\"1\" />\n"
           "  <ZAVCommMapper name=\"hub\" type=\"judge\" index=\"0\" judges=\"13\" log=\"1\" q7=\"rink\" q7port=\"0\""
           " q7broadcast=\"127.0.0.1\" q7source=\"127.0.0.1\" bindip=\"127.0.0.1\" rink=\"0\" />\n"
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\">\n"
           "    " + vtest::kServeButton + "\n"
           "  </uiPanel>\n"
           "</uiScoreBase>\n";
}

std::string announcement(int judge)
{
    char text[8];
    std::snprintf(text, sizeof text, "YJ%02d", judge);
    return vtest::framed(text);
}

// A line the station relays to the judges and otherwise leaves alone, numbered.
std::string numbered(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "QL%06d", i);
    return text;
}

// The server's probe, sent until the judges get it: then the hub knows them.
const std::string kProbe = "QP";

// What a judge got without the probes.
std::string withoutProbes(std::string received)
{
    const std::string probe = vtest::framed(kProbe);
    for (size_t at = received.find(probe); at != std::string::npos; at = received.find(probe, at))
        received.erase(at, probe.size());
    return received;
}

// Where two streams first differ, for a failure.
std::string difference(const std::string& got, const std::string& expected)
{
    const auto at = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    const size_t i = static_cast<size_t>(at.first - got.begin());
    return std::to_string(got.size()) + " of " + std::to_string(expected.size()) + " bytes, first difference at " +
           std::to_string(i) + ": got \"" + got.substr(i, 40) + "\", expected \"" + expected.substr(i, 40) + "\"";
}

// The end of a long text (a station's standard error under a flood), for a failure.
std::string tail(const std::string& text)
{
    constexpr size_t kShown = 4000;
    return text.size() <= kShown ? text : "..." + text.substr(text.size() - kShown);
}

// The entries of a folder of /proc: a process's open descriptors or its threads.
size_t entriesOf(const std::string& folder)
{
    size_t n = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

struct Holding {
    size_t descriptors = 0;
    size_t threads = 0;
};

Holding holdingOf(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    return Holding{entriesOf(proc + "/fd"), entriesOf(proc + "/task")};
}

std::ostream& operator<<(std::ostream& out, const Holding& h)
{
    return out << h.descriptors << " descriptors and " << h.threads << " threads";
}

// The most a process holds while it is watched, looked at every 20 ms on a thread of its own.
class Watch {
public:
    explicit Watch(pid_t pid) : _pid(pid), _thread([this] { _run(); }) {}
    ~Watch()
    {
        _stop = true;
        _thread.join();
    }
    Holding most()
    {
        std::lock_guard<std::mutex> guard(_lock);
        return _most;
    }

private:
    void _run()
    {
        while (!_stop) {
            const Holding now = holdingOf(_pid);
            {
                std::lock_guard<std::mutex> guard(_lock);
                _most.descriptors = std::max(_most.descriptors, now.descriptors);
                _most.threads = std::max(_most.threads, now.threads);
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    const pid_t _pid;
    std::mutex _lock;
    Holding _most;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// The test's own open-file limit raised to what the system allows, for the flood's sockets, and
// put back at the end.
class OwnFileLimit {
public:
    OwnFileLimit()
    {
        ::getrlimit(RLIMIT_NOFILE, &_was);
        rlimit raised = _was;
        raised.rlim_cur = raised.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &raised);
    }
    ~OwnFileLimit() { ::setrlimit(RLIMIT_NOFILE, &_was); }
    OwnFileLimit(const OwnFileLimit&) = delete;
    OwnFileLimit& operator=(const OwnFileLimit&) = delete;

    rlim_t now() const
    {
        rlimit l{};
        ::getrlimit(RLIMIT_NOFILE, &l);
        return l.rlim_cur;
    }

private:
    rlimit _was{};
};

// A judge's station that reads 1 KiB a second: it keeps its connection, but falls further behind
// with every second of a busy link. It notes when the station ends its connection (a reset or a
// close), seen at once without reading what still waits. Its receive buffer is about
// `receiveBuffer` bytes, fixed before it connects (0: the system's own).
class SlowJudge {
public:
    SlowJudge(uint16_t port, const std::string& hello, int receiveBuffer)
    {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (_fd >= 0 && receiveBuffer > 0)
            (void)::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (_fd < 0 || ::connect(_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 ||
            ::send(_fd, hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size())) {
            if (_fd >= 0)
                ::close(_fd);
            _fd = -1;
            return;
        }
        _thread = std::thread([this] { _run(); });
    }
    ~SlowJudge()
    {
        _stop = true;
        if (_thread.joinable())
            _thread.join();
        if (_fd >= 0)
            ::close(_fd);
    }
    SlowJudge(const SlowJudge&) = delete;
    SlowJudge& operator=(const SlowJudge&) = delete;

    bool connected() const { return _fd >= 0; }
    std::string received()
    {
        std::lock_guard<std::mutex> guard(_lock);
        return _received;
    }
    std::optional<Clock::time_point> endedAt()
    {
        std::lock_guard<std::mutex> guard(_lock);
        return _ended;
    }

private:
    void _run()
    {
        auto nextRead = Clock::now();
        while (!_stop) {
            // Only the end of the connection wakes the wait: a reset, or the station's close.
            pollfd p{_fd, POLLRDHUP, 0};
            if (::poll(&p, 1, 20) > 0 && (p.revents & (POLLHUP | POLLERR | POLLRDHUP))) {
                std::lock_guard<std::mutex> guard(_lock);
                _ended = Clock::now();
                return;
            }
            if (Clock::now() < nextRead)
                continue;
            nextRead += 1s;
            char chunk[1024];
            const ssize_t r = ::recv(_fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (r > 0) {
                std::lock_guard<std::mutex> guard(_lock);
                _received.append(chunk, static_cast<size_t>(r));
            }
        }
    }

    int _fd = -1;
    std::mutex _lock;
    std::string _received;
    std::optional<Clock::time_point> _ended;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

enum class Flooded { hub, cutterPort };

struct FloodRow {
    const char* name;
    Flooded port;
    // The most connections the station holds on that port.
    int holds;
};

void PrintTo(const FloodRow& row, std::ostream* out)
{
    *out << row.name;
}

class RinkFlood : public testing::Test {
protected:
    void SetUp() override
    {
        calcPort = vtest::unusedPort();
        cutterPort = vtest::unusedPort();
        ASSERT_NE(calcPort, 0);
        ASSERT_NE(cutterPort, 0);
        ASSERT_TRUE(expert.setLayout(expertLayout(calcPort, cutterPort)));
        expert.setOpenFileLimit(kStationFiles);
        // The station says on standard error whom it lets go and why.
        expert.setEnvironment("VDEBUG", "net");
        ASSERT_TRUE(expert.start());
        ASSERT_TRUE(waitLong([&] { return (listens(calcPort) && listens(cutterPort)) || !expert.running(); }));
        ASSERT_TRUE(expert.running()) << tail(expert.file("stderr.txt"));

        // The operator serves the rink; the hub keeps its port in the station's settings.
        ASSERT_TRUE(expert.touch("serve"));
        ASSERT_TRUE(waitLong([&] {
            hubPort = static_cast<uint16_t>(vtest::portInSettings(expert.directory(), "rink"));
            return hubPort > 0 && listens(hubPort);
        })) << expert.output();
    }

    static bool waitLong(const std::function<bool()>& condition)
    {
        return vtest::waitFor(condition, kStationDeadline);
    }

    bool listens(uint16_t port)
    {
        const std::vector<vtest::HeldSocket> held = vtest::socketsOf(expert.pid());
        return std::any_of(held.begin(), held.end(),
                           [&](const vtest::HeldSocket& s) { return s.listening && s.port == port; });
    }

    // The server sends its probe every half second until `reached` holds: the hub knows the judges
    // then, and every line from here on reaches them.
    static bool probeUntil(vtest::LoopbackPeer& calc, const std::function<bool()>& reached)
    {
        const auto until = Clock::now() + kStationDeadline;
        while (Clock::now() < until) {
            if (!calc.send(kProbe + "\r\n"))
                return false;
            if (vtest::waitFor(reached, 500ms))
                return true;
        }
        return false;
    }

    // Closed last: the flood's sockets need it.
    OwnFileLimit ownFiles;
    uint16_t calcPort = 0;
    uint16_t cutterPort = 0;
    uint16_t hubPort = 0;
    RinkStation expert{"expert"};
};

class RinkFloodOnAPort : public RinkFlood, public testing::WithParamInterface<FloodRow> {};

// The device's connections come first and stay; the server and the judge come after them.
TEST_P(RinkFloodOnAPort, TheServerAndAJudgeComeThroughAndTheJudgeGetsEveryLine)
{
    const int silent = silentConnections();
    ASSERT_GE(ownFiles.now(), static_cast<rlim_t>(silent) + kTestFiles)
        << "the test's open-file limit holds too few sockets for the flood";
    const uint16_t flooded = GetParam().port == Flooded::hub ? hubPort : cutterPort;
    const Holding before = holdingOf(expert.pid());

    Holding during;
    {
        Watch watch(expert.pid());
        std::vector<vtest::LoopbackPeer> flood;
        flood.reserve(static_cast<size_t>(silent));
        for (int i = 0; i < silent; ++i)
            flood.push_back(vtest::LoopbackPeer::tcpClient(kFloodAddress, flooded));
        const auto connected = std::count_if(flood.begin(), flood.end(), [](const vtest::LoopbackPeer& p) { return p.valid(); });
        EXPECT_EQ(connected, silent) << "connections of the flood the system did not take";

        vtest::LoopbackPeer calc = vtest::LoopbackPeer::tcpClient("127.0.0.1", calcPort);
        ASSERT_TRUE(calc.valid());
        vtest::ReadingPeer judge(hubPort, announcement(1));
        ASSERT_TRUE(judge.connected());
        const auto reached = [&] { return judge.received().find(vtest::framed(kProbe)) != std::string::npos || judge.ended(); };
        ASSERT_TRUE(probeUntil(calc, reached)) << "the judge never got the server's lines\n" << tail(expert.file("stderr.txt"));
        ASSERT_FALSE(judge.ended()) << tail(expert.file("stderr.txt"));

        std::string expected;
        for (int i = 0; i < kLines; ++i) {
            ASSERT_TRUE(calc.send(numbered(i) + "\r\n"));
            expected += vtest::framed(numbered(i));
        }
        EXPECT_TRUE(waitLong([&] { return withoutProbes(judge.received()).size() >= expected.size() || judge.ended(); }));
        const std::string got = withoutProbes(judge.received());
        EXPECT_TRUE(got == expected) << difference(got, expected);
        EXPECT_FALSE(judge.ended());
        // The station worked through the flood and holds no more of it than the port may. A
        // connection it let go may still hold lines the cutter port sent it before.
        const auto stillOpen = [&] {
            return std::count_if(flood.begin(), flood.end(), [](vtest::LoopbackPeer& p) {
                p.receiveNow();
                return p.valid() && !p.peerClosed();
            });
        };
        EXPECT_TRUE(waitLong([&] { return stillOpen() <= GetParam().holds; }))
            << stillOpen() << " of the flood's connections open\n" << tail(expert.file("stderr.txt"));
        during = watch.most();
        std::printf("%s: %d silent connections; the station held %zu descriptors and %zu threads before, at most "
                    "%zu and %zu during the flood\n",
                    GetParam().name, silent, before.descriptors, before.threads, during.descriptors, during.threads);

        // The device goes; the server and the judge stay.
        flood.clear();
        // What the server's and the judge's connections hold: a few descriptors (the socket and its
        // wake-up counters) and a thread or two (the service thread, one sending what waits) each.
        const Holding bound{before.descriptors + 2 * 4, before.threads + 2 * 2};
        EXPECT_TRUE(waitLong([&] {
            const Holding now = holdingOf(expert.pid());
            return now.descriptors <= bound.descriptors && now.threads <= bound.threads;
        })) << "the station holds " << holdingOf(expert.pid()) << " after the flood, " << before << " before it";
        const Holding after = holdingOf(expert.pid());
        std::printf("%s: after the flood closed, the station holds %zu descriptors and %zu threads\n", GetParam().name,
                    after.descriptors, after.threads);
    }

    // The station never ran out of descriptors.
    EXPECT_TRUE(expert.running());
    const std::string said = expert.file("stderr.txt");
    const size_t outOfDescriptors = said.find("(errno 24)");
    EXPECT_EQ(outOfDescriptors, std::string::npos)
        << said.substr(outOfDescriptors == std::string::npos ? 0 : outOfDescriptors - std::min<size_t>(outOfDescriptors, 200), 400);
}

INSTANTIATE_TEST_SUITE_P(Rink, RinkFloodOnAPort,
                         testing::Values(FloodRow{"JudgesHub", Flooded::hub, 40}, FloodRow{"CutterPort", Flooded::cutterPort, 8}),
                         [](const testing::TestParamInfo<FloodRow>& info) { return std::string(info.param.name); });

// 1,000 lines a second, of which a judge takes 1 KiB a second: the station lets it go, and the
// other judge gets every line meanwhile.
TEST_F(RinkFlood, AJudgeThatFallsBehindIsLetGoWhileAnotherGetsEveryLine)
{
    vtest::LoopbackPeer calc = vtest::LoopbackPeer::tcpClient("127.0.0.1", calcPort);
    ASSERT_TRUE(calc.valid());
    SlowJudge slow(hubPort, announcement(1), slowJudgeReceiveBuffer());
    vtest::ReadingPeer fast(hubPort, announcement(2));
    ASSERT_TRUE(slow.connected());
    ASSERT_TRUE(fast.connected());
    const std::string probe = vtest::framed(kProbe);
    ASSERT_TRUE(probeUntil(calc, [&] {
        return slow.received().find(probe) != std::string::npos && fast.received().find(probe) != std::string::npos;
    })) << tail(expert.file("stderr.txt"));
    ASSERT_FALSE(slow.endedAt());

    // Ten lines every hundredth of a second, held to the clock, until the slow judge is let go. What
    // the system's own receive buffer takes in may hold it for many minutes.
    std::string expected;
    const auto start = Clock::now();
    const auto giveUp = start + (slowJudgeReceiveBuffer() > 0 ? 2min : 20min);
    int sent = 0;
    while (!slow.endedAt() && Clock::now() < giveUp) {
        const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        for (; sent < due; ++sent) {
            ASSERT_TRUE(calc.send(numbered(sent) + "\r\n"));
            expected += vtest::framed(numbered(sent));
        }
        std::this_thread::sleep_for(10ms);
    }
    const std::optional<Clock::time_point> ended = slow.endedAt();
    ASSERT_TRUE(ended) << "the slow judge was still connected when the lines stopped\n" << tail(expert.file("stderr.txt"));
    std::printf("the slow judge (receive buffer %d) was let go %.1f s after the lines began, %d lines sent by then, "
                "%zu bytes taken\n",
                slowJudgeReceiveBuffer(), std::chrono::duration<double>(*ended - start).count(), sent,
                withoutProbes(slow.received()).size());

    // The hub saw it go; the other judge got every line.
    EXPECT_TRUE(waitLong([&] { return expert.outputCount("q7: Judge disconnected") >= 1; })) << expert.output();
    EXPECT_TRUE(waitLong([&] { return withoutProbes(fast.received()).size() >= expected.size() || fast.ended(); }));
    const std::string got = withoutProbes(fast.received());
    EXPECT_TRUE(got == expected) << difference(got, expected);
    EXPECT_FALSE(fast.ended());
    // What the slow judge got, it got in order.
    const std::string slowGot = withoutProbes(slow.received());
    EXPECT_EQ(expected.compare(0, slowGot.size(), slowGot), 0) << difference(slowGot, expected.substr(0, slowGot.size()));
}

} // namespace
