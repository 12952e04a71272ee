// Memory: resident size and heap peak of the judge and expert layouts against the minimal Qt
// program, each a few seconds after its first frame with content, all three side by side on an
// X server of the benchmark's own (Xvfb), whose screen gives the stations their full size. The
// heap is what the C library's allocator handed out (counted by allocCount from the start): its
// peak, what is held then (the steady heap) and the peak over it; resident is the kernel's VmRSS,
// with its peak VmHWM. Each figure is the median of the rounds with its interquartile range, and
// so is each ratio of one round.
//
//   bench_memory            (BENCH_ROUNDS rounds, 5 by default)

#include "bench/benchSupport.h"
#include "tests/support/rinkStation.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct subject {
    const char* name;
    const char* program;
    const char* layout;
};

const subject kSubjects[] = {
    {"judge layout", "Kelvo", "ZAVJudgeGUI.xml"},
    {"expert layout", "Kelvo", "ZAVExpertGUI.xml"},
    {"minimal Qt program", "bench_minimal_window", nullptr},
};

constexpr double kMiB = 1024.0 * 1024.0;

struct figures {
    std::vector<double> rss, hwm, heapPeak, heapSteady;
};

} // namespace

int main()
{
    const int rounds = bench::envInt("BENCH_ROUNDS", 5);
    vtest::TempDir dir("bench-memory");
    if (::chdir(dir.path().c_str()) != 0)
        return 1;
    bench::xServer display(1600, 1200);
    if (!display.ready()) {
        std::fprintf(stderr, "memory: no X server (Xvfb)\n");
        return 1;
    }

    std::vector<figures> results(std::size(kSubjects));
    for (int r = 0; r < rounds; ++r) {
        std::vector<std::unique_ptr<vtest::RinkStation>> stations;
        std::vector<std::unique_ptr<bench::allocFile>> counters;
        for (const subject& s : kSubjects) {
            const std::string name = std::string(s.layout ? s.layout : "minimal") + "-" + std::to_string(r);
            auto station = std::make_unique<vtest::RinkStation>(name, s.program);
            if (s.layout) {
                const int calc = bench::freeLoopbackPort();
                const int cutter = bench::freeLoopbackPort();
                station->writeFile("station.xml", bench::loopbackLayout(s.layout, {{"port=\"1008\"", "port=\"" + std::to_string(calc) + "\""},
                                                                                   {"port=\"1009\"", "port=\"" + std::to_string(cutter) + "\""}}));
                station->setArguments({"station.xml"});
            }
            counters.push_back(std::make_unique<bench::allocFile>(station->directory() + "/alloc.bin"));
            for (const auto& [key, value] : counters.back()->environment(true))
                station->setEnvironment(key, value);
            bench::presentOn(*station, display);
            if (!station->start()) {
                std::fprintf(stderr, "memory: %s did not start\n", s.name);
                return 1;
            }
            stations.push_back(std::move(station));
        }
        for (size_t i = 0; i < stations.size(); ++i)
            if (!bench::showedAFrame("memory", kSubjects[i].name, *stations[i]))
                return 1;
        std::this_thread::sleep_for(std::chrono::seconds(3));
        for (size_t i = 0; i < stations.size(); ++i) {
            const pid_t pid = stations[i]->pid();
            results[i].rss.push_back(static_cast<double>(bench::statusKiB(pid, "VmRSS")) / 1024.0);
            results[i].hwm.push_back(static_cast<double>(bench::statusKiB(pid, "VmHWM")) / 1024.0);
            allocCounters* c = counters[i]->counters();
            results[i].heapPeak.push_back(c ? static_cast<double>(c->peak.load()) / kMiB : 0.0);
            results[i].heapSteady.push_back(c ? static_cast<double>(c->live.load()) / kMiB : 0.0);
        }
    }

    const figures& base = results.back();
    std::printf("memory a few seconds after the first frame, %d rounds (Xvfb, Qt's xcb platform), median "
                "[interquartile range]:\n",
                rounds);
    for (size_t i = 0; i < std::size(kSubjects); ++i) {
        const figures& f = results[i];
        std::printf("  %-20s resident %s MiB (peak %s, ratio %s)   heap peak %s MiB (ratio %s)\n", kSubjects[i].name,
                    bench::show(bench::spreadOf(f.rss)).c_str(), bench::show(bench::spreadOf(f.hwm)).c_str(),
                    bench::show(bench::spreadOf(bench::ratios(f.hwm, base.hwm)), "%.2f").c_str(),
                    bench::show(bench::spreadOf(f.heapPeak)).c_str(),
                    bench::show(bench::spreadOf(bench::ratios(f.heapPeak, base.heapPeak)), "%.2f").c_str());
        std::printf("  %-20s heap held %s MiB, peak over held %s\n", "",
                    bench::show(bench::spreadOf(f.heapSteady)).c_str(),
                    bench::show(bench::spreadOf(bench::ratios(f.heapPeak, f.heapSteady)), "%.2f").c_str());
    }
    std::printf("  aim: heap peak of the judge layout at most 25 MiB, of the expert layout at most 35 MiB, and of each "
                "at most 1.20 x the heap it holds\n");
    return 0;
}
