// The DV cutter's expert link under the fuzzer, over loopback as the cutter runs it: an input is
// what an expert station sends, framed as one message (STX first, ETX last, so that no part of it
// joins the next input's lines). The link's line reader, its field readers, the clock message and
// what they do to the element list all run; the input is done once a closing message sent after
// it has reached the DV library's text commands, every line before it on the way. The clock is a
// recording fake, so an "XT" never reaches the machine's clock.
#include "brisco/cutterLog.h"
#include "brisco/cutterSettings.h"
#include "brisco/elem_button.h"
#include "brisco/elem_combo.h"
#include "brisco/expertLink.h"
#include "brisco/expertLinkOwner.h"
#include "framework/win/app.h"
#include "framework/win/vWidget.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/fakeSystemClock.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/timeZone.h"
#include "tests/support/waitFor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// The message that closes each input.
constexpr const char16_t* kClosing = u"?ZZ fuzz input done";

// What the link asks of the cutter, counted; the played frame is as a DV library would answer.
class Owner : public expertLinkOwner {
public:
    void recordingStarted() override { ++calls; }
    void recordingStopped() override { ++calls; }
    void pointTaken(int, bool, int64_t) override { ++calls; }
    void participantChanged() override { ++calls; }
    uint64_t playedFrame() override { return 1234; }
    void libraryCall(const vcore::str& text) override
    {
        calls += text.len();
        if (text.compare(kClosing) == 0)
            ++closings;
    }
    void showConnection(const vcore::str& text) override { calls += text.len(); }
    uint64_t calls = 0;
    uint64_t closings = 0;
};

class LinkWindow : public vwin::vWidget {
public:
    LinkWindow() : vWidget(nullptr, nullptr, vwin::widgetFlag::visible) {}
    bool userEvent(int n, WPARAM wParam, LPARAM lParam) override
    {
        return link && link->userEvent(n, wParam, lParam);
    }
    expertLink* link = nullptr;
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool pumpUntil(const std::function<bool()>& condition)
{
    return vtest::waitFor(condition, vtest::kDefaultDeadline, [] { vwin::processEvents(5); });
}

// The cutter for the whole run: its window, element list, session log and link, waiting for
// expert stations on a port the system chose; its mirror goes to a loopback broadcast port.
struct Cutter {
    Cutter()
    {
        settings.zavPort = 0;
        settings.zavUdp = vtest::unusedPort();
        settings.zavUdpAddr = u"127.255.255.255";
        SetWindowPos(window.winId(), nullptr, 0, 0, 900, 300, SWP_NOZORDER);
        log.open();
        list.setGeometry(0, 240, 801, 58);
        list.createButtons(20);
        list.placeButtons(0, 0, 256, 232);
        link = new expertLink(settings, log, list, owner);
        window.link = link;
        link->open(window.winId());
        port = static_cast<uint16_t>(link->expertPort().port());
    }

    vtest::TimeZone zone{"UTC0"};
    vtest::FakeSystemClock clock{vtest::FakeSystemClock::ticks(2021, 12, 24, 9, 7, 2, 123)};
    cutterSettings settings;
    LinkWindow window;
    Owner owner;
    cutterLog log{true};
    elem_combo list{&window, vwin::vFont(u"Arial", 13, 75, 0, 0, 0), elem_button::kBase};
    expertLink* link = nullptr; // the ports' threads run to the end: never deleted
    uint16_t port = 0;
    std::unique_ptr<vtest::LoopbackPeer> expert;
};

Cutter& cutter()
{
    static Cutter* c = new Cutter;
    return *c;
}

// The main window's queue, emptied.
void drain()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&m);
}

// One expert station stays connected from input to input; it connects again when the link let
// it go.
vtest::LoopbackPeer& expertOf(Cutter& c)
{
    if (c.expert && c.link->expertCount() == 1)
        return *c.expert;
    c.expert.reset();
    if (!pumpUntil([&] { return c.link->expertCount() == 0; }))
        fail("the cutter did not let an expert station go");
    c.expert = std::make_unique<vtest::LoopbackPeer>(vtest::LoopbackPeer::tcpClient("127.0.0.2", c.port));
    if (!c.expert->valid())
        fail("no connection to the cutter");
    if (!pumpUntil([&] { return c.link->expertCount() == 1; }))
        fail("the cutter did not take the connection");
    return *c.expert;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Cutter& c = cutter();
    vtest::LoopbackPeer& expert = expertOf(c);
    // What the link answered is read, so that its sends never wait for room.
    (void)expert.receiveNow();
    const uint64_t closings = c.owner.closings;
    const std::string bytes =
        "\x02" + std::string(reinterpret_cast<const char*>(data), size) + "\x03\x02ZZ fuzz input done\x03";
    if (!expert.send(bytes))
        fail("the cutter did not take the bytes");
    if (!pumpUntil([&] { return c.owner.closings > closings; }))
        fail("the cutter did not handle an input");
    drain();
    // The session log of a long run is let go now and then; its lines were written by now.
    static uint64_t inputs = 0;
    if (++inputs % 1000 == 0 && ::truncate("Brisco.log", 0) != 0)
        fail("the session log cannot be cut");
    return 0;
}
