// A host that ends as the scoring client and the replay host end: without _cleanup@0, while the
// plug-in shows its live stream, records and replays. It loads "Hexley.dll" from its own folder,
// takes the camera from "rtsp.ini" in its working directory, prints each step it reached, and
// returns from main. Exit code 0 when every step was reached; a step that failed ends it at once
// with 2.

#include "framework/core/lib.h"
#include "framework/win/vWidget.h"
#include "platform/sys/kernel.h"
#include "platform/user/messages.h"
#include "replay/plugin/replayInterface.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

void pump()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

bool pumpUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

uint64_t indexEntries(const char* index)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(index, error);
    return error || size < 20 ? 0 : (size - 20) / 28;
}

int step(const char* name, bool reached)
{
    std::printf("%s %s\n", name, reached ? "reached" : "failed");
    std::fflush(stdout);
    return reached ? 0 : 2;
}

template <typename F>
F entry(const vcore::lib& plugin, const char16_t* name)
{
    return reinterpret_cast<F>(plugin.symbol(name));
}

} // namespace

int main()
{
    // Kept loaded to the end, as the hosts keep a plug-in.
    vcore::lib plugin(u"Hexley.dll", true);
    const auto startup = entry<replay::startupFunction>(plugin, replay::startupName);
    const auto record = entry<replay::recordFunction>(plugin, replay::recordName);
    const auto stopRecord = entry<replay::stopRecordFunction>(plugin, replay::stopRecordName);
    const auto play = entry<replay::playFunction>(plugin, replay::playName);
    const auto getposition = entry<replay::getpositionFunction>(plugin, replay::getpositionName);
    if (int failed = step("load", startup && record && stopRecord && play && getposition))
        return failed;

    vwin::vWidget host(u"host", vwin::widgetFlag::popup | vwin::widgetFlag::visible, nullptr);
    host.setGeometry(0, 0, 320, 180);
    double seconds = -1;
    auto position = [&] { return getposition(&seconds) == 1 ? seconds : -1.0; };
    if (int failed = step("live", startup(host.winId()) == 1 && pumpUntil([&] { return position() >= 0; })))
        return failed;
    // The stream's id comes some time after its first pictures; until then a recording is refused.
    const auto recording = [&] { return record("first") == 1; };
    // A recording is as long as the live picture shown got, which under load lags the pictures
    // indexed: the replay below needs it past its range.
    const auto recorded = [&] { return indexEntries("first.idx") >= 25 && position() >= 1.0; };
    if (int failed = step("recorded", pumpUntil(recording) && pumpUntil(recorded) && stopRecord() == 1))
        return failed;
    const double live = position();
    if (int failed = step("replaying", record("second") == 1 && play("first", 0.0, 0.8) == 1 &&
                                           pumpUntil([&] { return position() != live; })))
        return failed;
    // No _cleanup@0: the plug-in's instance, its threads and its stream are still running.
    return 0;
}
