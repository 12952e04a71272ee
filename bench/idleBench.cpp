// Idle: CPU and wake-ups a second of every shipped layout left alone, against the minimal Qt
// program with a timer of one second (a station ticks once a second for its clock and its
// watchdogs; a program that never wakes is no measure for it), all side by side on an X server
// of the benchmark's own (Xvfb) over the same stretch (BENCH_IDLE_SECONDS, 30 by default), once
// they have shown their first frame and settled. CPU is the time the kernel counted on a
// processor for all threads; a wake-up is a context switch of any thread. The stretch is cut into
// windows of 5 s; each figure is the median over the windows with its interquartile range, and so
// is each ratio to the minimal program over one window.
//
//   bench_idle

#include "bench/benchSupport.h"
#include "tests/support/rinkStation.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <algorithm>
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

// The baseline comes last.
const subject kSubjects[] = {
    {"judge layout", "Kelvo", "ZAVJudgeGUI.xml"},
    {"judge 5-part layout", "Kelvo", "ZAVJudgeGUI_5.xml"},
    {"distant judge layout", "Kelvo", "ZAVJudgeGUI_dist.xml"},
    {"expert layout", "Kelvo", "ZAVExpertGUI.xml"},
    {"minimal Qt, 1 s timer", "bench_minimal_window", nullptr},
};

} // namespace

int main()
{
    const int seconds = bench::envInt("BENCH_IDLE_SECONDS", 30);
    vtest::TempDir dir("bench-idle");
    if (::chdir(dir.path().c_str()) != 0)
        return 1;
    bench::xServer display(1600, 1200);
    if (!display.ready()) {
        std::fprintf(stderr, "idle: no X server (Xvfb)\n");
        return 1;
    }

    std::vector<std::unique_ptr<vtest::RinkStation>> stations;
    for (const subject& s : kSubjects) {
        auto station = std::make_unique<vtest::RinkStation>(s.layout ? s.layout : "minimal", s.program);
        if (s.layout) {
            const int calc = bench::freeLoopbackPort();
            const int cutter = bench::freeLoopbackPort();
            station->writeFile("station.xml",
                               bench::loopbackLayout(s.layout, {{"port=\"1008\"", "port=\"" + std::to_string(calc) + "\""},
                                                                {"port=\"1009\"", "port=\"" + std::to_string(cutter) + "\""}}));
            station->setArguments({"station.xml"});
        } else {
            station->setArguments({"--tick"});
        }
        bench::presentOn(*station, display);
        if (!station->start()) {
            std::fprintf(stderr, "idle: %s did not start\n", s.name);
            return 1;
        }
        stations.push_back(std::move(station));
    }
    for (size_t i = 0; i < stations.size(); ++i)
        if (!bench::showedAFrame("idle", kSubjects[i].name, *stations[i]))
            return 1;
    // Start-up work that runs on (fonts, the first ticks) is not idling.
    std::this_thread::sleep_for(std::chrono::seconds(5));

    constexpr int kWindowSeconds = 5;
    const int windows = std::max(1, seconds / kWindowSeconds);
    std::vector<std::vector<double>> cpu(stations.size()), wakeups(stations.size());
    for (int w = 0; w < windows; ++w) {
        std::vector<bench::usage> before;
        for (auto& s : stations)
            before.push_back(bench::usageOf(s->pid()));
        const int64_t from = bench::nowNs();
        std::this_thread::sleep_for(std::chrono::seconds(kWindowSeconds));
        const double wall = static_cast<double>(bench::nowNs() - from) / 1e9;
        for (size_t i = 0; i < stations.size(); ++i) {
            const bench::usage after = bench::usageOf(stations[i]->pid());
            cpu[i].push_back(static_cast<double>(after.cpuNs - before[i].cpuNs) / 1e9 / wall * 100);
            wakeups[i].push_back(static_cast<double>(after.switches - before[i].switches) / wall);
        }
    }

    std::printf("idle over %d windows of %d s, side by side (Xvfb, Qt's xcb platform), median [interquartile range]:\n",
                windows, kWindowSeconds);
    bool aimMet = true;
    auto ratio = [](const std::vector<double>& a, const std::vector<double>& b) {
        const std::vector<double> r = bench::ratios(a, b);
        return r.empty() ? std::string("n/a") : bench::show(bench::spreadOf(r), "%.2f");
    };
    for (size_t i = 0; i < stations.size(); ++i) {
        std::printf("  %-22s CPU %s %%   wake-ups %s /s", kSubjects[i].name,
                    bench::show(bench::spreadOf(cpu[i]), "%.3f").c_str(),
                    bench::show(bench::spreadOf(wakeups[i]), "%.2f").c_str());
        if (kSubjects[i].layout) {
            std::printf("   ratio CPU %s, wake-ups %s", ratio(cpu[i], cpu.back()).c_str(),
                        ratio(wakeups[i], wakeups.back()).c_str());
            aimMet = aimMet && bench::median(cpu[i]) <= 0.1 && bench::median(wakeups[i]) <= 3;
        }
        std::printf("\n");
    }
    std::printf("  aim: every layout at most 0.100 %% CPU and 3 wake-ups a second: %s\n", aimMet ? "met" : "not met");
    return 0;
}
