// A recording from the synthetic PAL camera while range replays read the same file: frames
// captured, written and lost, the writer's backlog and the loader's throttle over time. Not a
// test: run by hand, on a quiet machine, with the offscreen platform.
//   fenrow_dv_replay_bench <folder> [minutes]
#include "fenrow/dv/dvPlayFilter.h"
#include "fenrow/dv/dvRecFilter.h"
#include "fenrow/dv/tests/dvTestGraphs.h"
#include "framework/win/com_fg.h"
#include "framework/win/com_filter.h"
#include "platform/com/apartment.h"
#include "platform/dshow/testRenderers.h"
#include "platform/sys/kernel.h"
#include "platform/user/messages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using clockType = std::chrono::steady_clock;

// Ring and loader sizes of the front end's defaults.
constexpr uint32_t kRing = 50;
constexpr uint32_t kPlayFrames = 50;
// A replay of 10 seconds, 40 to 30 seconds back, started every 20 seconds after the first 60.
constexpr uint64_t kReplayFrames = 250;
// Distance from the newest written frame back to the first one replayed: with 3000 frames written,
// a replay covers 2000 to 2249.
constexpr uint64_t kReplayBack = 1000;
constexpr int kReplayEvery = 20;
constexpr int kFirstReplay = 60;
// Seconds between printed lines. The maxima and sums of the throttle restart with each line.
constexpr int kReportEvery = 30;

// The front end's answer to the writer's reports: the loader pauses after each read for as many
// milliseconds as the writer lags more than 25 frames, at most 20.
class throttle {
public:
    explicit throttle(vvideo::dvPlayFilter* player) : _player(player) {}

    // Connected to the store's poolInfo signal. The counters are atomic, so main can read and
    // reset them while reports keep coming.
    void onPoolInfo(uint64_t in, uint64_t out, uint32_t)
    {
        // The difference is taken unsigned and then made signed, so an out ahead of in becomes a
        // small negative backlog, which the clamp turns into no pause.
        const int64_t backlog = static_cast<int64_t>(in - out);
        // A backlog of 20 gives 0, 30 gives 5, and 45 or more gives 20.
        const uint32_t breaker = static_cast<uint32_t>(std::clamp<int64_t>(backlog - 25, 0, 20));
        // Set on every report, zero included, so the loader's pause is lifted as soon as the
        // writer has caught up.
        _player->setBreaker(breaker);
        maxBacklog = std::max<int64_t>(maxBacklog, backlog);
        maxBreaker = std::max(maxBreaker.load(), breaker);
        if (breaker > 0)
            ++throttled;
        ++reports;
        // Reports without a pause add zero but still count in reports, so the printed mean is over
        // all reports and not just the throttled ones.
        breakerSum += breaker;
    }

    std::atomic<int64_t> maxBacklog{0};
    std::atomic<uint32_t> maxBreaker{0};
    std::atomic<uint64_t> throttled{0};
    std::atomic<uint64_t> reports{0};
    std::atomic<uint64_t> breakerSum{0};

private:
    vvideo::dvPlayFilter* _player;
};

// Dispatches this thread's window messages for about ms milliseconds; zero or a negative value
// returns at once.
void serve(int ms)
{
    const auto until = clockType::now() + std::chrono::milliseconds(ms);
    while (clockType::now() < until) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        // Sleeps until new input arrives or 10 ms pass, so the deadline is checked regularly even
        // when no message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [minutes]\n", argv[0]);
        return 2;
    }
    const std::string file = std::string(argv[1]) + "/bench.dv";
    // Minutes become seconds: the default of 10 runs for 600.
    const int seconds = (argc > 2 ? std::atoi(argv[2]) : 10) * 60;
    // The last argument 0 keeps a value that is already set in the environment.
    setenv("VPLATFORM_DV_DEVICES", "synthetic:pal", 0);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);

    auto* recorder = new vvideo::dvRecFilter;
    auto* player = new vvideo::dvPlayFilter;
    vwin::com_fg capture;
    vwin::com_fg playback;
    vwin::com_filter renderer;
    if (!dvtest::buildCapture(capture, u"input:synthetic:pal", recorder, kRing)) {
        std::fprintf(stderr, "no capture graph\n");
        return 1;
    }
    if (!dvtest::buildPlayback(playback, player, recorder, renderer)) {
        std::fprintf(stderr, "no playback graph\n");
        return 1;
    }

    vvideo::dvFrameStore& store = recorder->store();
    throttle breaker(player);
    // Connected before startRecord, so the counters see the reports from the start of the
    // recording.
    store.connect(u"poolInfo", &breaker, nullptr, &throttle::onPoolInfo);
    const vcore::str wide(file.c_str());
    if (!store.startRecord(wide)) {
        std::fprintf(stderr, "cannot record into %s\n", file.c_str());
        return 1;
    }
    std::printf("recording %s for %d s; ring %u, loader pool %u\n", file.c_str(), seconds, kRing, kPlayFrames);
    std::printf("%6s %9s %9s %9s %6s %8s %8s %8s %9s %7s\n", "s", "captured", "written", "behind", "lost",
                "maxBack", "maxBrk", "meanBrk", "throttled", "shown");
    const auto start = clockType::now();
    uint64_t captured = 0;
    int replays = 0;
    for (int t = 1; t <= seconds; ++t) {
        // Each wait is measured from the common start, so delays do not add up: if second 5 ends
        // 200 ms late, the next wait is only about 800 ms.
        serve(static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(start + std::chrono::seconds(t) - clockType::now())
                .count()));
        // Summed every second, which takes frameCount as the frames since the previous call and
        // not as a running total.
        captured += recorder->frameCount();
        const uint64_t written = store.writtenFrame();
        // Requiring more than kReplayBack written frames also keeps the unsigned subtraction below
        // from wrapping.
        if (t >= kFirstReplay && t % kReplayEvery == 0 && written > kReplayBack) {
            const uint64_t from = written - kReplayBack;
            // The last frame is inclusive, hence the minus one for exactly kReplayFrames frames.
            // Only replays that play accepts are counted.
            if (player->play(from, from + kReplayFrames - 1, nullptr, 1.0, 100, kPlayFrames))
                ++replays;
        }
        if (t % kReportEvery == 0 || t == seconds) {
            // exchange reads and clears in one step, so no report that arrives in between is lost,
            // and each line describes its own interval.
            const uint64_t reports = breaker.reports.exchange(0);
            const uint64_t sum = breaker.breakerSum.exchange(0);
            // Without a record for the renderer the shown column prints -1, which sets it apart
            // from a renderer that has shown nothing.
            const std::optional<platform::RendererRecord> shown = platform::rendererRecord(renderer);
            std::printf("%6d %9llu %9llu %9lld %6llu %8lld %8u %8.2f %9llu %7ld\n", t,
                        static_cast<unsigned long long>(captured), static_cast<unsigned long long>(written),
                        static_cast<long long>(store.lastFrame() - written),
                        static_cast<unsigned long long>(store.lostFrames()),
                        static_cast<long long>(breaker.maxBacklog.exchange(0)), breaker.maxBreaker.exchange(0),
                        reports ? static_cast<double>(sum) / static_cast<double>(reports) : 0.0,
                        static_cast<unsigned long long>(breaker.throttled.exchange(0)),
                        shown ? static_cast<long>(shown->shown) : -1L);
            // Makes each line appear at once even when the output goes to a pipe or a file, where
            // it would otherwise be held back.
            std::fflush(stdout);
        }
    }
    // Read before the stop, while written is read again after it, so frames written during the
    // stop are not counted as left in the ring.
    const uint64_t lastFrame = store.lastFrame();
    store.stopRecord();
    const uint64_t written = store.writtenFrame();
    std::printf("captured %llu (a camera at 25 frames a second gives %d), into the ring %llu, written %llu, "
                "left in the ring at the stop %llu, lost %llu, failed writes %llu, replays %d\n",
                static_cast<unsigned long long>(captured), seconds * 25, static_cast<unsigned long long>(lastFrame),
                static_cast<unsigned long long>(written), static_cast<unsigned long long>(lastFrame - written),
                static_cast<unsigned long long>(store.lostFrames()),
                static_cast<unsigned long long>(store.failedWrites()), replays);

    // The store holds a pointer to breaker, a local of main, so it is disconnected before the
    // graphs are taken down and breaker goes away.
    store.disconnect();
    dvtest::endGraphs(capture, playback, player, recorder);
    // The recording is only a by-product and is deleted once the graphs that write and read it
    // have ended.
    std::remove(file.c_str());
    return 0;
}
