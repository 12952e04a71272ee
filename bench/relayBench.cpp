// Relay: an expert station (the client's test build with the stock expert layout, its network on
// loopback) relaying the calculation server's lines to N plain judge sockets, against baselines
// of the same framing between the same kinds of sockets: a bare relay in C (bench_bare_relay), a
// short Python select relay (bench_python_relay), and the bare relay shaped like the station (a
// second thread per line, then three log writes as well), the floor of a relay built that way.
// The benchmark is the
// calculation server and the judges: it sends "NT…" lines at a fixed rate, each numbered, and
// times each line from its write to its arrival at every judge.
//
// For 3 and 13 judges and 100 and 1000 lines a second, in windows that alternate between the
// relays (BENCH_ROUNDS rounds, 5 by default): each window's median and p99 latency, CPU per
// line and system calls per line (counted by the kernel's tracepoint, which does not slow the
// relay; where the tracing file system is not mounted, the benchmark mounts it in a mount
// namespace of its own, as root, and otherwise says why it cannot count). Each figure is printed as the median over the windows with its interquartile range,
// and so is each ratio of one round. Then allocations per line (allocCount over a window).
//
//   bench_relay

#include "bench/benchSupport.h"
#include "tests/support/rinkStation.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

int listenLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return -1;
    port = ntohs(a.sin_port);
    return fd;
}

int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd;
    }
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// One relay under test with its calculation server and its judges.
class relay {
public:
    // `program`: the client's test build (which gets the expert layout) or a baseline, a file of
    // the benchmark's folder.
    relay(std::string name, std::string program, std::string mode, int judges)
        : _name(std::move(name)), _program(std::move(program)), _mode(std::move(mode)),
          _kelvo(_program == "KelvoTouch"), _judgeCount(judges)
    {
    }
    ~relay()
    {
        for (int fd : _judges)
            ::close(fd);
        if (_calc >= 0)
            ::close(_calc);
        if (_listener >= 0)
            ::close(_listener);
    }

    const std::string& name() const { return _name; }
    pid_t pid() const { return _station ? _station->pid() : -1; }
    bench::allocFile& counters() { return *_counters; }

    bool start()
    {
        int calcPort = 0;
        _listener = listenLoopback(calcPort);
        if (_listener < 0)
            return false;
        const std::string dir = _name;
        _station = std::make_unique<vtest::RinkStation>(dir, _program);
        _counters = std::make_unique<bench::allocFile>(_station->directory() + "/alloc.bin");
        for (const auto& [key, value] : _counters->environment(false))
            _station->setEnvironment(key, value);
        int hubPort = 0;
        if (_kelvo) {
            hubPort = bench::freeLoopbackPort();
            const std::string layout = bench::loopbackLayout(
                "ZAVExpertGUI.xml",
                {{"ip=\"\" port=\"1008\"", "ip=\"127.0.0.1\" port=\"" + std::to_string(calcPort) + "\""},
                 {"port=\"1009\"", "port=\"" + std::to_string(bench::freeLoopbackPort()) + "\""},
                 {"main=\"0\"", "main=\"" + std::to_string(hubPort) + "\""},
                 {"cmd=\"zav_expert_comm main\"", "name=\"serve\" cmd=\"zav_expert_comm main\""}});
            _station->setLayout(layout);
        } else if (_mode.empty()) {
            _station->setArguments({std::to_string(calcPort)});
        } else {
            _station->setArguments({std::to_string(calcPort), _mode});
        }
        if (!_station->start())
            return false;
        if (!acceptCalc())
            return false;
        if (_kelvo) {
            if (!_station->touch("serve"))
                return false;
        } else if (!vtest::waitFor([&] { return (hubPort = std::atoi(_station->output().c_str())) > 0; },
                                   std::chrono::milliseconds(30000))) {
            return false;
        }
        for (int j = 1; j <= _judgeCount; ++j) {
            int fd = -1;
            if (!vtest::waitFor([&] { return (fd = connectLoopback(hubPort)) >= 0; }, std::chrono::milliseconds(30000)))
                return false;
            _judges.push_back(fd);
            _buffers.emplace_back();
            char announce[16];
            std::snprintf(announce, sizeof announce, "%cYJ%02d%c", kStx, j, kEtx);
            writeAll(fd, announce);
        }
        // Every judge is known to the relay once a probe reaches them all.
        std::vector<bool> reached(_judges.size(), false);
        const int64_t until = bench::nowNs() + 30'000'000'000;
        while (bench::nowNs() < until) {
            sendLine("NTBench probe");
            receive(200, [&](size_t judge, const std::string& text, int64_t) {
                if (text == "NTBench probe")
                    reached[judge] = true;
            });
            if (std::find(reached.begin(), reached.end(), false) == reached.end()) {
                receive(200, [](size_t, const std::string&, int64_t) {});
                return true;
            }
        }
        return false;
    }

    bool sendLine(const std::string& line) { return writeAll(_calc, line + "\r\n"); }

    // Reads what the judges got within `ms`; f(judge, text, arrival) for each whole line.
    template <typename F>
    void receive(int ms, F&& f)
    {
        std::vector<pollfd> fds;
        for (int fd : _judges)
            fds.push_back(pollfd{fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), ms) <= 0)
            return;
        const int64_t at = bench::nowNs();
        for (size_t j = 0; j < fds.size(); ++j) {
            if (!(fds[j].revents & POLLIN))
                continue;
            char bytes[65536];
            const ssize_t n = ::recv(fds[j].fd, bytes, sizeof bytes, MSG_DONTWAIT);
            if (n <= 0)
                continue;
            std::string& held = _buffers[j];
            held.append(bytes, static_cast<size_t>(n));
            for (size_t end = held.find(kEtx); end != std::string::npos; end = held.find(kEtx)) {
                const size_t begin = held.rfind(kStx, end);
                if (begin != std::string::npos)
                    f(j, held.substr(begin + 1, end - begin - 1), at);
                held.erase(0, end + 1);
            }
        }
    }

    size_t judges() const { return _judges.size(); }

private:
    bool acceptCalc()
    {
        pollfd p{_listener, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0)
            return false;
        _calc = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        const int on = 1;
        ::setsockopt(_calc, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return _calc >= 0;
    }

    std::string _name;
    std::string _program;
    std::string _mode;
    bool _kelvo;
    int _judgeCount;
    int _listener = -1;
    int _calc = -1;
    std::vector<int> _judges;
    std::vector<std::string> _buffers;
    std::unique_ptr<vtest::RinkStation> _station;
    std::unique_ptr<bench::allocFile> _counters;
};

struct window {
    std::vector<double> latenciesUs;
    double cpuUsPerLine = 0;
    double callsPerLine = -1; // -1: not counted
    size_t lost = 0;
};

// Sends `count` numbered lines at `rate` a second and times their arrival at every judge.
window measure(relay& r, int id, int count, int rate)
{
    std::vector<std::atomic<int64_t>> sent(static_cast<size_t>(count));
    for (auto& s : sent)
        s = 0;
    const bench::syscallCounter calls(r.pid());
    const int64_t callsBefore = calls.count();
    const bench::usage before = bench::usageOf(r.pid());
    const int64_t start = bench::nowNs() + 20'000'000;
    std::thread sender([&] {
        for (int i = 0; i < count; ++i) {
            const int64_t due = start + static_cast<int64_t>(i) * 1'000'000'000 / rate;
            const timespec at{static_cast<time_t>(due / 1'000'000'000), static_cast<long>(due % 1'000'000'000)};
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
            char line[64];
            std::snprintf(line, sizeof line, "NTBench %03d %08d", id, i);
            sent[static_cast<size_t>(i)] = bench::nowNs();
            r.sendLine(line);
        }
    });
    window w;
    const size_t expected = static_cast<size_t>(count) * r.judges();
    const int64_t deadline = start + static_cast<int64_t>(count) * 1'000'000'000 / rate + 10'000'000'000;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "NTBench %03d ", id);
    const size_t prefixLength = std::strlen(prefix);
    while (w.latenciesUs.size() < expected && bench::nowNs() < deadline) {
        r.receive(50, [&](size_t, const std::string& text, int64_t at) {
            if (text.compare(0, prefixLength, prefix) != 0)
                return;
            const int i = std::atoi(text.c_str() + prefixLength);
            if (i < 0 || i >= count || sent[static_cast<size_t>(i)] == 0)
                return;
            w.latenciesUs.push_back(static_cast<double>(at - sent[static_cast<size_t>(i)]) / 1000.0);
        });
    }
    sender.join();
    const bench::usage after = bench::usageOf(r.pid());
    w.cpuUsPerLine = static_cast<double>(after.cpuNs - before.cpuNs) / 1000.0 / count;
    if (calls.ok())
        w.callsPerLine = static_cast<double>(calls.count() - callsBefore) / count;
    w.lost = expected - w.latenciesUs.size();
    return w;
}

double allocationsPerLine(relay& r, int id, int count)
{
    allocCounters* c = r.counters().counters();
    if (!c)
        return -1;
    c->counting = 1;
    const int64_t before = c->calls.load();
    measure(r, id, count, 1000);
    const int64_t after = c->calls.load();
    c->counting = 0;
    return static_cast<double>(after - before) / count;
}

struct figures {
    std::vector<double> median, p99, cpu, calls;
    size_t lost = 0;
};

void add(figures& f, const window& w)
{
    f.median.push_back(bench::median(w.latenciesUs));
    f.p99.push_back(bench::quantile(w.latenciesUs, 0.99));
    f.cpu.push_back(w.cpuUsPerLine);
    if (w.callsPerLine >= 0)
        f.calls.push_back(w.callsPerLine);
    f.lost += w.lost;
}

struct sideSpec {
    const char* name;
    const char* program;
    const char* mode; // the baseline's second argument
};

// The relay under test first: the ratios are its figures over a baseline's. The last two are the
// bare relay shaped like the station (a hand-off to a second thread for every line, and then
// three log writes): what no relay built that way can go below.
const sideSpec kSides[] = {
    {"Kelvo", "KelvoTouch", ""},
    {"bare C", "bench_bare_relay", ""},
    {"Python", "bench_python_relay", ""},
    {"C+hand-off", "bench_bare_relay", "handoff"},
    {"C+hand-off+logs", "bench_bare_relay", "handoff+logs"},
};
constexpr size_t kSideCount = std::size(kSides);

void printRows(const std::vector<figures>& f)
{
    std::printf("  %-16s %-26s %-26s %-24s %s\n", "relay", "latency (window median) us", "latency (window p99) us",
                "CPU per line us", "system calls per line");
    for (size_t i = 0; i < kSideCount; ++i) {
        std::printf("  %-16s %-26s %-26s %-24s %s\n", kSides[i].name,
                    bench::show(bench::spreadOf(f[i].median)).c_str(), bench::show(bench::spreadOf(f[i].p99)).c_str(),
                    bench::show(bench::spreadOf(f[i].cpu)).c_str(),
                    f[i].calls.empty() ? "n/a" : bench::show(bench::spreadOf(f[i].calls)).c_str());
    }
}

void printRatios(const std::vector<figures>& f, size_t baseline)
{
    auto ratio = [&](std::vector<double> figures::*member) {
        const std::vector<double> r = bench::ratios(f[0].*member, f[baseline].*member);
        return r.empty() ? std::string("n/a") : bench::show(bench::spreadOf(r), "%.2f");
    };
    const std::string name = std::string(kSides[0].name) + " / " + kSides[baseline].name;
    std::printf("  %-24s latency %-20s p99 %-20s CPU %-20s calls %s\n", name.c_str(), ratio(&figures::median).c_str(),
                ratio(&figures::p99).c_str(), ratio(&figures::cpu).c_str(), ratio(&figures::calls).c_str());
}

} // namespace

int main()
{
    // Before any thread: the counter of system calls may need a mount namespace of its own.
    const std::string tracing = bench::reachTracing();
    std::signal(SIGPIPE, SIG_IGN);
    const int rounds = bench::envInt("BENCH_ROUNDS", 5);
    vtest::TempDir dir("bench-relay");
    if (::chdir(dir.path().c_str()) != 0)
        return 1;

    std::printf("system calls: %s\n", tracing.c_str());
    std::fflush(stdout);
    int id = 0;
    bool aimsMet = true;
    // A figure that could not be measured, or lines the relay lost, fail the benchmark.
    bool allMeasured = true;
    for (int judges : {3, 13}) {
        std::vector<std::unique_ptr<relay>> relays;
        for (const sideSpec& side : kSides) {
            std::string name = std::string(side.program) + side.mode + "-" + std::to_string(judges);
            relays.push_back(std::make_unique<relay>(name, side.program, side.mode, judges));
            if (!relays.back()->start()) {
                std::fprintf(stderr, "relay: %s did not come up for %d judges\n", side.name, judges);
                return 1;
            }
        }
        for (auto& r : relays)
            measure(*r, ++id, 300, 1000);
        for (int rate : {100, 1000}) {
            const int count = rate == 100 ? 300 : 2000;
            std::vector<figures> f(kSideCount);
            for (int round = 0; round < rounds; ++round) {
                // Each round starts with another relay, so none is always measured first.
                for (size_t k = 0; k < kSideCount; ++k) {
                    const size_t i = (k + static_cast<size_t>(round)) % kSideCount;
                    add(f[i], measure(*relays[i], ++id, count, rate));
                }
            }
            std::printf("relay to %2d judges, %4d lines/s, %d alternating rounds, median [interquartile range]:\n", judges,
                        rate, rounds);
            printRows(f);
            for (size_t baseline = 1; baseline < kSideCount; ++baseline)
                printRatios(f, baseline);
            size_t lost = 0;
            for (const figures& one : f)
                lost += one.lost;
            if (lost) {
                std::printf("  (lines lost!)\n");
                allMeasured = false;
            }
            if (f[0].calls.empty()) {
                std::printf("  system calls not counted: %s\n", bench::syscallCounter(relays[0]->pid()).why().c_str());
                allMeasured = false;
            }
            aimsMet = aimsMet && bench::median(bench::ratios(f[0].cpu, f[2].cpu)) <= 1.2 &&
                      bench::median(bench::ratios(f[0].median, f[1].median)) <= 1.2;
            std::fflush(stdout);
        }
        std::vector<std::vector<double>> allocations(kSideCount);
        for (int round = 0; round < 3; ++round)
            for (size_t i = 0; i < kSideCount; ++i)
                allocations[i].push_back(allocationsPerLine(*relays[i], ++id, 1000));
        std::printf("relay to %2d judges, allocations per line:", judges);
        for (size_t i = 0; i < kSideCount; ++i)
            std::printf("   %s %s", kSides[i].name, bench::show(bench::spreadOf(allocations[i])).c_str());
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("  aim: CPU per line at most 1.20 x the Python relay's and median latency at most 1.20 x the bare C "
                "relay's, at 3 and 13 judges: %s\n",
                aimsMet ? "met" : "not met");
    return allMeasured ? 0 : 1;
}
