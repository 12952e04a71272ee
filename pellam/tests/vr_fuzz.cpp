// The replay host under the fuzzer, as it runs: its window on the offscreen screen with an
// engine of the test's own, its link connected over loopback to the test as controller. An input
// is what the controller sends, between line ends so that no part of it joins another input's
// lines; the link's reader cuts it into lines, the window's thread executes them. An input is done
// once the reply to an "offset" line sent after it has come back. A "done" ends the host; the next
// input starts a new one.
#include "pellam/VideoReplayBase.h"
#include "pellam/tests/linkController.h"
#include "pellam/vr.h"
#include "pellam/vrEngines.h"
#include "platform/user/messages.h"
#include "tests/support/waitFor.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <dirent.h>
#include <unistd.h>

namespace {

// An engine as the DV engine would be to the host: it records and replays in its own state, and
// its position moves on at every question while it replays, so the host reports positions.
class fuzzEngine : public VideoReplayBase {
public:
    fuzzEngine() { m_started = true; }
    bool stop() override
    {
        m_playing = m_recording = false;
        return true;
    }
    bool stopReplay() override
    {
        m_playing = false;
        return true;
    }
    bool stopRecord() override
    {
        m_recording = false;
        return true;
    }
    bool record(const vcore::str&) override { return m_recording = true; }
    bool play(const vcore::str&, double from, double) override
    {
        m_position = from;
        return m_playing = true;
    }
    bool pause() override
    {
        m_paused = !m_paused;
        return true;
    }
    bool step(double seconds) override
    {
        m_position += seconds;
        return true;
    }
    bool speed(double v) override
    {
        m_paused = v == 0;
        return true;
    }
    bool zoom(double z) override
    {
        m_zoom = z < 1 ? 1 : z;
        return true;
    }
    bool midposition(double, double) override { return true; }
    double getposition() override
    {
        if (m_playing && !m_paused)
            m_position += 0.04;
        return m_position;
    }
    bool resize(int, int, int) override { return true; }

private:
    double m_position = 0;
};

class fuzzEngines : public vrEngines {
public:
    std::unique_ptr<VideoReplayBase> dvEngine(vwin::vWidget&) override { return std::make_unique<fuzzEngine>(); }
    std::unique_ptr<VideoReplayBase> pluginEngine(const char16_t*, vwin::vWidget&, vnet::netPort&) override
    {
        return nullptr;
    }
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The window's thread: everything queued runs, the quit a "done" posts included (it only ends a
// loop that no host here runs).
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
    return vtest::waitFor(condition, vtest::kDefaultDeadline, [] {
        pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        pump();
    });
}

// Far beyond any start reference an engine here reports: the reply to such an offset is the
// mark's.
constexpr double kMarkOffset = 1e9;

bool isMarkReply(const std::string& line)
{
    return line.rfind("diffenrence;", 0) == 0 && std::atof(line.c_str() + 12) < -kMarkOffset / 2;
}

struct Host {
    // A host connected to the controller, with its engine.
    void start()
    {
        window.reset();
        pump();
        const int before = controller.connections();
        window = std::make_unique<vr>(vcore::str(u""), engines, controller.port());
        if (!pumpUntil([&] { return controller.connections() > before && controller.connected() && !window->freeFloating(); }))
            fail("the host did not connect to its controller");
        seen = controller.lines().size();
    }

    pellamtest::linkController controller;
    fuzzEngines engines;
    std::unique_ptr<vr> window;
    size_t seen = 0;
};

Host& host()
{
    static Host* h = new Host; // the controller's thread runs to the end: never deleted
    return *h;
}

// The host's log of a long run is let go now and then; its lines were written by now.
void cutLogs()
{
    DIR* dir = ::opendir(".");
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("Pellam_", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0 &&
            ::truncate(name.c_str(), 0) != 0)
            fail("the host's log cannot be cut");
    }
    ::closedir(dir);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Host& h = host();
    if (!h.window || !h.window->engine() || !h.controller.connected())
        h.start();
    const std::string mark = "offset;" + std::to_string(static_cast<long long>(kMarkOffset));
    if (!h.controller.sendRaw("\n" + std::string(reinterpret_cast<const char*>(data), size) + "\n" + mark + "\n"))
        fail("the controller lost the host");
    size_t from = h.seen;
    const bool replied = pumpUntil([&] {
        for (const std::string& line : h.controller.linesFrom(from)) {
            ++from;
            if (isMarkReply(line))
                return true;
        }
        return false;
    });
    if (!replied)
        fail("the host did not execute an input");
    h.seen = from;
    pump();
    static uint64_t inputs = 0;
    if (++inputs % 1000 == 0)
        cutLogs();
    return 0;
}
