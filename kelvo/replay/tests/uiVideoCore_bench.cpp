// A benchmark, not a test: how long the DV panel takes to show a replay. In one offscreen client
// with the DV panel over the DV library and a synthetic PAL camera, a recording of five seconds is
// made with element 1 marked from frame 25 to 75, and each round replays it, from the command
// "video_play" given to the tree to the first replayed picture in the panel's window (a picture
// older than the live ones). Between the rounds "video_stop" brings the live picture back. Prints
// the median, the fastest and the slowest.
// Usage: kelvo_replay_dv_bench [rounds]

#include "kelvo/app/uiClasses.h"
#include "kelvo/replay/uiVideoCore.h"
#include "kelvo/scoring/tests/scoringScreen.h"
#include "platform/dshow/syntheticDv.h"
#include "platform/user/capture.h"
#include "tests/support/configHome.h"
#include "tests/support/fakeVolumeFacts.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

bool pumpUntil(const std::function<bool()>& condition)
{
    return vtest::waitFor(condition, std::chrono::milliseconds(60000), [] {
        vtest::pumpScreen();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        vtest::pumpScreen();
    });
}

// The camera's frame number in the panel's picture.
std::optional<uint32_t> shown(uiVideoCore& panel)
{
    vtest::pumpScreen();
    const std::optional<platform::Pixels> pixels = platform::captureWindow(panel.winId());
    return pixels ? platform::readDvBarCode(*pixels) : std::nullopt;
}

uint64_t recordedFrames()
{
    struct stat st {};
    return ::stat("temp.dv", &st) == 0 ? static_cast<uint64_t>(st.st_size) / 144384 : 0;
}

int fail(const char* why)
{
    std::fprintf(stderr, "%s\n", why);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    vtest::TempDir work("dv-panel-bench");
    if (::chdir(work.path().c_str()) != 0)
        return 1;
    setenv("VPLATFORM_DV_DEVICES", "synthetic:pal", 1);
    vtest::ConfigHome config;
    vtest::FakeVolumeFacts volume{512};

    int result = 0;
    {
        vtest::ScoringScreen screen(640, 480);
        auto* panel = dynamic_cast<uiVideoCore*>(uiCreateObject(
            u"uiVideoCore", screen.root.get(),
            u"name=\"dv\" delayport=\"0\" uix=\"0\" uiy=\"0\" uiwidth=\"320\" uiheight=\"240\" uishow=\"1\""));
        if (!panel)
            return fail("no DV panel");
        panel->update(uiUpdate(u"builded"));
        if (!panel->initialized() || !pumpUntil([&] { return shown(*panel).has_value(); }))
            return fail("no live picture");

        screen.give({u"zav_message", u"XR"});
        if (!pumpUntil([] { return recordedFrames() >= 125; }))
            return fail("nothing recorded");
        screen.give({u"zav_message", u"XI", u"01", u"25"});
        screen.give({u"zav_message", u"XO", u"01", u"75"});
        screen.give({u"zav_message", u"XS"});

        std::vector<double> samples;
        for (int i = 0; i < rounds && result == 0; ++i) {
            screen.give({u"video_stop"});
            // The live picture; anything older is a replayed one.
            uint32_t live = 0;
            if (!pumpUntil([&] {
                    const std::optional<uint32_t> k = shown(*panel);
                    live = std::max(live, k.value_or(0));
                    return k && *k > 150;
                })) {
                result = fail("no live picture between the rounds");
                break;
            }
            const Clock::time_point start = Clock::now();
            screen.give({u"video_play", u"1"});
            if (!pumpUntil([&] {
                    const std::optional<uint32_t> k = shown(*panel);
                    return k && *k < live;
                })) {
                result = fail("no replayed picture");
                break;
            }
            samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        delete panel;
        vtest::pumpScreen();

        if (!samples.empty()) {
            std::sort(samples.begin(), samples.end());
            const size_t n = samples.size();
            const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
            std::printf("video_play to the first replayed DV picture in the panel: median %.1f ms, fastest %.1f ms, "
                        "slowest %.1f ms (%zu rounds)\n",
                        median, samples.front(), samples.back(), n);
        }
    }
    return result;
}
