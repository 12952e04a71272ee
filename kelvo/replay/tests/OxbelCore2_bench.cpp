// A benchmark, not a test: how long the panel waits for a replay through the replay host. In one
// offscreen client, the host object starts the real Pellam from the build's folder, which hosts
// Halsted with the loopback RTSP server as the camera; a recording of about four seconds is made
// and its element 1 (1 to 2 s) replayed each round, from the command "video_play" given to the
// tree to the first position report ("pos") of Pellam arriving at the client. Between the rounds
// "video_stop" brings the live picture back. Prints the median, the fastest and the slowest.
// Usage: kelvo_replay_host_bench [rounds]

#include "kelvo/app/kelvoClasses.h"
#include "kelvo/app/tests/screenInput.h"
#include "kelvo/app/uiClasses.h"
#include "kelvo/app/uiMainThread.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/replay/OxbelCore2.h"
#include "kelvo/replay/tests/commandOf.h"
#include "kelvo/replay/tests/hostRoot.h"
#include "kelvo/replay/tests/replayCamera.h"
#include "platform/user/messages.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The host's lines with the moment each arrived, on the port's thread.
class Arrivals : public vcore::vObject {
public:
    explicit Arrivals(VideoReplayManager& manager) { manager.connect(u"command", this, this, &Arrivals::onCommand); }
    ~Arrivals() override { closeSlots(); }

    void onCommand(const vcore::str* line)
    {
        const Clock::time_point now = Clock::now();
        std::string narrow;
        for (uint32_t i = 0; line && i < line->len(); ++i)
            narrow += static_cast<char>((*line)[i]);
        std::lock_guard<std::mutex> guard(_lock);
        _lines.emplace_back(narrow, now);
    }
    size_t count()
    {
        std::lock_guard<std::mutex> guard(_lock);
        return _lines.size();
    }
    // The arrival of the first line from `from` on that begins with `start`.
    bool find(size_t from, const std::string& start, Clock::time_point& at)
    {
        std::lock_guard<std::mutex> guard(_lock);
        for (size_t i = from; i < _lines.size(); ++i)
            if (_lines[i].first.rfind(start, 0) == 0) {
                at = _lines[i].second;
                return true;
            }
        return false;
    }

private:
    std::mutex _lock;
    std::vector<std::pair<std::string, Clock::time_point>> _lines;
};

bool pumpUntil(const std::function<bool()>& condition)
{
    return vtest::waitFor(condition, std::chrono::milliseconds(60000), [] {
        vtest::pumpScreen();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        vtest::pumpScreen();
    });
}

void give(vtest::HostRoot& root, const std::vector<const char16_t*>& words)
{
    uiCmd cmd = vtest::commandOf(words);
    root.uiObject::command(&cmd);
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
    vtest::TempDir work("host-bench");
    if (::chdir(work.path().c_str()) != 0)
        return 1;
    vtest::RtspTestServer camera;
    if (vtest::replayCameraFile().empty() || !camera.start(vtest::replayCameraFile()))
        return fail("the camera did not come up");
    // 25 pictures a second, so that frames and seconds convert exactly.
    vtest::writeFile("rtsp.ini", "[rtsp]\nstream1 = " + camera.url("file") + "\nfps = 25\n");

    kelvoUseClassTable();
    uiRegisterClasses();
    auto root = std::make_unique<vtest::HostRoot>();
    root->setGeometry(100, 100, 640, 480);
    root->show();
    uiSetMainWindow(root->winId());
    std::vector<double> samples;
    {
        auto* object = dynamic_cast<OxbelCore2*>(uiCreateObject(
            u"OxbelCore2", root.get(), u"port=\"0\" uix=\"0\" uiy=\"0\" uiwidth=\"320\" uiheight=\"240\" uishow=\"1\""));
        if (!object)
            return fail("no host object");
        object->update(uiUpdate(u"builded"));
        Arrivals arrivals(object->manager());
        static_cast<uiObject*>(root.get())->update(uiUpdate(u"completed"));
        if (!pumpUntil([&] { return object->manager().hostConnected(); }))
            return fail("Pellam did not connect");

        give(*root, {u"info", u"zav_participant_path", u"rec"});
        give(*root, {u"zav_message", u"XN", u"25"});
        size_t from = arrivals.count();
        Clock::time_point at;
        give(*root, {u"zav_message", u"XR"});
        if (!pumpUntil([&] { return arrivals.find(from, "recording;rec.mpg", at); }) ||
            !pumpUntil([&] { return vtest::recordedPictures("rec.mpg.idx") >= 110; }))
            return fail("Pellam did not record");
        give(*root, {u"zav_message", u"XI", u"01", u"25"});
        give(*root, {u"zav_message", u"XO", u"01", u"50"});
        from = arrivals.count();
        give(*root, {u"zav_message", u"XS"});
        if (!pumpUntil([&] { return arrivals.find(from, "stopRecording", at); }))
            return fail("the recording did not stop");

        for (int i = 0; i < rounds; ++i) {
            from = arrivals.count();
            give(*root, {u"video_stop"});
            if (!pumpUntil([&] { return arrivals.find(from, "stopped", at); }))
                break;
            from = arrivals.count();
            const Clock::time_point start = Clock::now();
            give(*root, {u"video_play", u"1"});
            if (!pumpUntil([&] { return arrivals.find(from, "pos;", at); }))
                break;
            samples.push_back(std::chrono::duration<double, std::milli>(at - start).count());
        }
        object->close();
    }
    vtest::pumpScreen();
    uiSetMainWindow(nullptr);
    root.reset();

    if (samples.empty())
        return fail("no replay reported its position");
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    std::printf("\"video_play\" to Pellam's first \"pos\": median %.1f ms, fastest %.1f ms, slowest %.1f ms (%zu rounds)\n",
                median, samples.front(), samples.back(), n);
    return 0;
}
