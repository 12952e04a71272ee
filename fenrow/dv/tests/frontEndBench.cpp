// The DV library as the DV cutter drives it: linked at load time, set up in the cutter's order,
// then performances recorded from the synthetic PAL camera, with element replays from the file
// being written and switches back to live. Frames captured, written and lost per performance.
// Not a test: run by hand, on a quiet machine, with the offscreen platform, from the folder the
// recording may go to (the library reads its settings and places its record file there when the
// program starts).
//   cd <folder> && fenrow_dv_frontend_bench [minutes] [performances]
#include "fenrow/dv/dvFrontEnd.h"
#include "fenrow/dv/dvRecFilter.h"
#include "fenrow/dv/dvReplay.h"
#include "platform/sys/kernel.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using clockType = std::chrono::steady_clock;

// The cutter's settings and its drain message.
constexpr UINT kDrainMessage = WM_USER + 1;
constexpr uint32_t kRecFrames = 50;
constexpr uint32_t kPlayFrames = 50;
constexpr int kPlayDelay = 100;
constexpr uint32_t kMaxFilesize = 15000;
// An element marked every 12 seconds; the element before it replayed for 4 seconds; live
// switched to and from every 3 seconds in between.
constexpr int kElementEvery = 12;
constexpr int kReplayFor = 4;
constexpr int kLiveEvery = 3;

LRESULT drainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND makeWindow(const char16_t* className, DWORD style, int w, int h)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = drainProc;
    wc.lpszClassName = className;
    RegisterClassExW(&wc);
    return CreateWindowExW(0, className, u"", style, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
}

// Serves the thread's windows for `ms`, counting the drain's reports.
void serve(int ms, uint64_t& reports)
{
    const auto until = clockType::now() + std::chrono::milliseconds(ms);
    while (clockType::now() < until) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == kDrainMessage)
                ++reports;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

double msSince(clockType::time_point start)
{
    return std::chrono::duration<double, std::milli>(clockType::now() - start).count();
}

struct performance {
    uint64_t captured = 0; // frames the ring took since the recording started
    uint64_t written = 0;
    uint64_t grey = 0;     // records written grey: the capture had overwritten their frames
    int elements = 0;
    int replays = 0;
    int replayRefused = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int performances = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
    setenv("VPLATFORM_DV_DEVICES", "synthetic:pal", 0);
    const int seconds = minutes * 60;
    const int perPerformance = seconds / performances;

    HWND drain = makeWindow(u"bench.drain", 0, 10, 10);
    HWND video = makeWindow(u"bench.video", WS_POPUP | WS_VISIBLE, 720, 576);
    play_info info;

    // The cutter's order.
    const auto setUp = clockType::now();
    dvReplay_setInfoDrain(drain, kDrainMessage, &info);
    dvReplay_setMaxRecFrames(kRecFrames);
    dvReplay_setMaxPlayFrames(kPlayFrames);
    dvReplay_setPlayDelay(kPlayDelay);
    dvReplay_setMaxFilesize(kMaxFilesize);
    dvReplay_setRecFile("temp.dv");
    dvReplay_setPlayFile("temp.dv");
    dvReplay_setDeinterlace(0);
    dvReplay_setInput(0);
    const auto build = clockType::now();
    if (!dvReplay_initNoNet(video)) {
        std::fprintf(stderr, "no video: see fenrow.log\n");
        return 1;
    }
    const double buildMs = msSince(build);
    dvReplay_setSize(720, 576);
    dvReplay_setPos(0, 0);
    const uint32_t fps = dvReplay_framesPerSecond();
    const double setUpMs = msSince(setUp);
    char name[260];
    dvReplay_getRecFilename(name);
    std::printf("set-up in the cutter's order: %.0f ms (graph build %.0f ms), %u frames per second, recording to %s\n",
                setUpMs, buildMs, fps, name);

    auto* frontEnd = reinterpret_cast<vvideo::dvFrontEnd*>(static_cast<intptr_t>(dvReplay_object()));
    uint64_t reports = 0;
    uint64_t cameraFrames = dvReplay_frameCount();
    std::vector<performance> done;
    std::vector<double> replayStartMs;
    std::vector<double> liveMs;
    const auto run = clockType::now();
    for (int p = 0; p < performances; ++p) {
        performance perf;
        if (!dvReplay_startRecord(nullptr)) {
            std::fprintf(stderr, "the recording did not start\n");
            return 1;
        }
        dvReplay_call("?XR");
        for (int t = 0; t < perPerformance; ++t) {
            if (t > 0 && t % kElementEvery == 0) {
                // The cutter marks an element over the last 10 seconds, then replays the one
                // before from the file being written.
                ++perf.elements;
                const uint64_t now = dvReplay_lastFrame();
                char in[32];
                char out[32];
                std::snprintf(in, sizeof in, "?XI%02d%llu", perf.elements,
                              static_cast<unsigned long long>(now > 10 * fps ? now - 10 * fps : 0));
                std::snprintf(out, sizeof out, "?XO%02d%llu", perf.elements, static_cast<unsigned long long>(now));
                dvReplay_call(in);
                dvReplay_call(out);
                if (perf.elements > 1) {
                    const auto started = clockType::now();
                    if (dvReplay_playElement(perf.elements - 1)) {
                        replayStartMs.push_back(msSince(started));
                        ++perf.replays;
                    } else {
                        ++perf.replayRefused;
                    }
                }
            } else if (t % kElementEvery == kReplayFor || (t % kLiveEvery == 0 && t % kElementEvery > kReplayFor)) {
                const auto started = clockType::now();
                dvReplay_live();
                liveMs.push_back(msSince(started));
            }
            serve(1000, reports);
            cameraFrames += dvReplay_frameCount();
        }
        dvReplay_live();
        perf.captured = dvReplay_lastFrame();
        dvReplay_call("?XS");
        dvReplay_stopRecord();
        perf.written = dvReplay_writtenFrame();
        perf.grey = frontEnd->recFilter().store().lostFrames();
        done.push_back(perf);
    }
    const double runSeconds = msSince(run) / 1000.0;
    cameraFrames += dvReplay_frameCount();
    dvReplay_done();
    dvReplay_quit();

    std::printf("\n%d min in %d performances of %d s (%.0f s run)\n", minutes, performances, perPerformance, runSeconds);
    std::printf("performance  captured  written  not written  grey  elements  replays  refused\n");
    uint64_t captured = 0, written = 0, grey = 0;
    for (size_t i = 0; i < done.size(); ++i) {
        const performance& p = done[i];
        const uint64_t missing = p.captured > p.written ? p.captured - p.written : 0;
        std::printf("%11zu  %8llu  %7llu  %11llu  %4llu  %8d  %7d  %7d\n", i + 1,
                    static_cast<unsigned long long>(p.captured), static_cast<unsigned long long>(p.written),
                    static_cast<unsigned long long>(missing), static_cast<unsigned long long>(p.grey), p.elements,
                    p.replays, p.replayRefused);
        captured += p.captured;
        written += p.written;
        grey += p.grey;
    }
    const uint64_t lost = (captured > written ? captured - written : 0) + grey;
    std::printf("total: camera frames %llu (%.2f per second), captured while recording %llu, written %llu, lost %llu\n",
                static_cast<unsigned long long>(cameraFrames), cameraFrames / runSeconds,
                static_cast<unsigned long long>(captured), static_cast<unsigned long long>(written),
                static_cast<unsigned long long>(lost));
    std::printf("drain reports %llu (%.1f per second)\n", static_cast<unsigned long long>(reports), reports / runSeconds);
    const auto median = [](std::vector<double> v) {
        if (v.empty())
            return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("element replay start: median %.1f ms (%zu), live switch: median %.2f ms (%zu)\n",
                median(replayStartMs), replayStartMs.size(), median(liveMs), liveMs.size());
    DestroyWindow(video);
    DestroyWindow(drain);
    return lost == 0 ? 0 : 2;
}
