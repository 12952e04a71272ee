// The monitor port and the LAN broker under the fuzzer, over loopback as the station runs them.
// The first byte chooses: even, the rest is what a monitor program sends, between line ends so
// that no part of it joins another input's lines; odd, the rest is up to eight datagrams (each
// behind its two-byte length) to the broker from stations on loopback addresses. An input is done
// once a "settime" line sent after it has set the clock, or once the broker reported every
// datagram. The clock is a recording fake, so no "settime" ever reaches the machine's clock.
#include "framework/core/vObject.h"
#include "framework/win/app.h"
#include "kelvo/app/Q7Comm.h"
#include "kelvo/app/ZAVCommClient.h"
#include "kelvo/app/uiMainThread.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/app/uiUpdate.h"
#include "platform/sys/systemTime.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/fakeNetResolver.h"
#include "tests/support/fuzz/fuzzInput.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/timeZone.h"
#include "tests/support/waitFor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

uiObject* handOffRoot = nullptr;

// The station's main window: it runs the commands the ports hand to the main thread.
LRESULT mainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + uiPostedCommand || message == WM_USER + uiPostedLoggedCommand) {
        uiRunPosted(handOffRoot, message - WM_USER, wParam, lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Counts what the broker reported, from its own thread.
class Reports : public vcore::vObject {
public:
    explicit Reports(Q7Comm& broker)
    {
        broker.connect(u"onCommand", this, this, &Reports::heard);
        broker.connect(u"onLoopback", this, this, &Reports::heard);
    }
    ~Reports() override { closeSlots(); }
    void heard(const vcore::str*, vcore::ioport*) { ++count; }
    std::atomic<uint64_t> count{0};
};

// The station's wall clock: it counts the settings and keeps the last one, and never touches the
// machine's clock.
class CountingClock : public platform::SystemClock {
public:
    CountingClock() { platform::installSystemClock(this); }
    ULONGLONG now() override { return now_; }
    bool set(ULONGLONG ticks) override
    {
        now_ = ticks;
        last_ = ticks;
        ++settings_;
        return true;
    }
    uint64_t settings() const { return settings_; }
    ULONGLONG last() const { return last_; }

private:
    std::atomic<ULONGLONG> now_{132848104221230000ULL}; // 24.12.2021 09:07:02.123 UTC
    std::atomic<ULONGLONG> last_{0};
    std::atomic<uint64_t> settings_{0};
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

// Everything lives for the whole run: one station, as a monitor program and the LAN see it.
struct Station {
    Station()
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = mainProcedure;
        wc.lpszClassName = u"kelvo.fuzz.station";
        if (!RegisterClassExW(&wc))
            fail("no window class");
        window = CreateWindowExW(0, u"kelvo.fuzz.station", u"Kelvo", 0, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
        if (!window)
            fail("no main window");
        handOffRoot = &root;
        uiSetMainWindow(window);

        monitorPort = vtest::unusedPort();
        const std::string attributes =
            R"(type="expert" index="0" bindip="127.0.0.1" logport=")" + std::to_string(monitorPort) + "\"";
        link = new ZAVCommClient(&root, std::u16string(attributes.begin(), attributes.end()).c_str());
        link->update(uiUpdate(u"completed"));

        broker.configure(0, {0x7FFFFFFF}, 0);
        if (!broker.start())
            fail("the broker's port did not open");
        broker.announce(u"judges", 1234);
    }

    vtest::TimeZone zone{"UTC0"};
    CountingClock clock;
    vtest::FakeNetResolver machine;
    HWND window = nullptr;
    uiObject root{nullptr, u"name=\"root\""};
    // Not deleted: a link declares itself not auto-deleted, and the station keeps it to the end.
    ZAVCommClient* link = nullptr;
    uint16_t monitorPort = 0;
    Q7Comm broker;
    Reports reports{broker};
    std::unique_ptr<vtest::LoopbackPeer> monitor;
};

Station& station()
{
    static Station* s = new Station; // never destroyed: the ports' threads run to the end
    return *s;
}

// The main window's queue, emptied.
void drain()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&m);
}

// One monitor program stays connected from input to input, and connects again when the station
// let it go.
vtest::LoopbackPeer& monitorOf(Station& s)
{
    vnet::netPort& port = s.link->monitorPort();
    if (s.monitor && port.clientCount() == 1)
        return *s.monitor;
    s.monitor.reset();
    if (!pumpUntil([&] { return port.clientCount() == 0; }))
        fail("the monitor port did not let a monitor program go");
    s.monitor = std::make_unique<vtest::LoopbackPeer>(vtest::LoopbackPeer::tcpClient("127.0.0.7", s.monitorPort));
    if (!s.monitor->valid())
        fail("no connection to the monitor port");
    if (!pumpUntil([&] { return port.clientCount() == 1; }))
        fail("the monitor port did not take the connection");
    return *s.monitor;
}

void monitorProgram(Station& s, const std::string& bytes)
{
    // 02.03.2004 05:06:07.000 in the station's zone (UTC).
    constexpr ULONGLONG kClosingTime = 127226775670000000ULL;
    vtest::LoopbackPeer& monitor = monitorOf(s);
    // What the station reported is read, so that its writes never wait for room.
    (void)monitor.receiveNow();
    const uint64_t settings = s.clock.settings();
    if (!monitor.send("\n" + bytes + "\nsettime;02.03.2004 05:06:07.000\n"))
        fail("the monitor port did not take the bytes");
    if (!pumpUntil([&] { return s.clock.settings() > settings && s.clock.last() == kClosingTime; }))
        fail("the monitor port did not handle an input");
    drain();
}

void lanStations(Station& s, vtest::FuzzInput& in)
{
    static vtest::LoopbackPeer stations[] = {vtest::LoopbackPeer::udp("127.0.0.9"),
                                             vtest::LoopbackPeer::udp("127.0.0.10"),
                                             vtest::LoopbackPeer::udp("127.0.0.1")};
    const uint16_t port = static_cast<uint16_t>(s.broker.port());
    for (int n = 0; n < 8 && !in.empty(); ++n) {
        vtest::LoopbackPeer& from = stations[in.byte() % 3];
        const std::string datagram = in.sized();
        const uint64_t before = s.reports.count;
        if (!from.sendTo("127.0.0.1", port, datagram))
            continue;
        if (!vtest::waitFor([&] { return s.reports.count > before; }))
            fail("the broker did not report a datagram");
    }
    (void)s.broker.services();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Station& s = station();
    vtest::FuzzInput in(data, size);
    if (in.byte() % 2 == 0)
        monitorProgram(s, in.rest());
    else
        lanStations(s, in);
    return 0;
}
