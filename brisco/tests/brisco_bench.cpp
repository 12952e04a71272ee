// Times the cutter's element list and expert link: a redraw of the time line at 2048 columns
// with twenty elements on it, and the way of an element's in point from the link's send to the
// element button, once through the link's own loop-back and once through an expert station that
// sends every message straight back (a port of its own thread on loopback, as another process
// would be). Prints the medians. Not a test: it asserts nothing.
//
//   QT_QPA_PLATFORM=offscreen brisco_bench [rounds]

#include "brisco/cutterLog.h"
#include "brisco/cutterSettings.h"
#include "brisco/elem_button.h"
#include "brisco/elem_combo.h"
#include "brisco/expertLink.h"
#include "brisco/expertLinkOwner.h"
#include "framework/core/netPort.h"
#include "framework/core/vObject.h"
#include "framework/extras/tests/widgetInput.h"
#include "tests/support/tempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double micros(clock_type::time_point a, clock_type::time_point b)
{
    return std::chrono::duration<double, std::micro>(b - a).count();
}

class QuietOwner : public expertLinkOwner {
public:
    void recordingStarted() override {}
    void recordingStopped() override {}
    void pointTaken(int, bool, int64_t) override {}
    void participantChanged() override {}
    uint64_t playedFrame() override { return 0; }
    void libraryCall(const vcore::str&) override {}
    void showConnection(const vcore::str&) override {}
};

class LinkWindow : public vwin::vWidget {
public:
    LinkWindow() : vWidget(nullptr, nullptr, vwin::widgetFlag::visible) {}
    bool userEvent(int n, WPARAM wParam, LPARAM lParam) override { return link && link->userEvent(n, wParam, lParam); }
    expertLink* link = nullptr;
};

// An expert station that writes back every byte it gets, on its port's thread.
class EchoStation : public vcore::vObject {
public:
    explicit EchoStation(uint32_t port)
    {
        _port.connect(u"onData", this, this, &EchoStation::data);
        _port.open(u"127.0.0.1", false, false, static_cast<int>(port), false, true);
    }
    ~EchoStation() override
    {
        closeSlots();
        _port.close();
    }

private:
    void data(vcore::ioport* p)
    {
        std::vector<char> bytes(static_cast<size_t>(p->remain()));
        uint32_t done = 0;
        if (!bytes.empty() && p->read(bytes.data(), static_cast<uint32_t>(bytes.size()), &done))
            p->write(bytes.data(), done, &done);
    }
    vnet::netPort _port;
};

double timeLineRedraw(elem_combo& list, int rounds)
{
    list.setLength(100000);
    for (int n = 1; n <= 20; ++n) {
        list.item(n)->setIn(n * 4800);
        list.item(n)->setOut(n * 4800 + 3000);
    }
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        // A changed point makes the next tick draw.
        list.item(i % 20 + 1)->setOut((i % 20 + 1) * 4800 + 3000 + (i / 20) % 2);
        const auto start = clock_type::now();
        list.timerEvent(elem_combo::kStripTimer);
        times.push_back(micros(start, clock_type::now()));
    }
    return median(times);
}

double inPointTime(expertLink& link, elem_combo& list, int rounds, int first)
{
    std::vector<double> times;
    vcore::str text;
    for (int i = 0; i < rounds; ++i) {
        const int frame = first + i;
        text.sprintf(u"XI01%d", frame);
        const auto start = clock_type::now();
        link.send(text);
        if (!vtest::pumpUntil([&] { return list.item(1)->in() == frame; })) {
            std::printf("the point did not come back\n");
            break;
        }
        times.push_back(micros(start, clock_type::now()));
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    vtest::TempDir dir("brisco-bench");
    if (::chdir(dir.path().c_str()) != 0)
        return 1;

    LinkWindow window;
    SetWindowPos(window.winId(), nullptr, 0, 0, 2100, 600, SWP_NOZORDER);
    elem_combo list(&window, vwin::vFont(u"Arial", 13, 75, 0, 0, 0), elem_button::kBase);
    list.setGeometry(0, 500, 2048, 58);
    list.createButtons(20);
    list.placeButtons(0, 0, 256, 480);
    vtest::pump();
    std::printf("time line redraw, 2048 columns, 20 elements: median %.1f us\n", timeLineRedraw(list, rounds));

    cutterSettings settings;
    settings.zavPort = 0;
    settings.zavUdp = 0;
    settings.zavUdpAddr = u"127.255.255.255";
    cutterLog log(true);
    log.open();
    QuietOwner owner;
    {
        expertLink link(settings, log, list, owner);
        window.link = &link;
        link.open(window.winId());
        std::printf("in point to the button, loop-back: median %.1f us\n", inPointTime(link, list, rounds, 1000));
        {
            EchoStation station(link.expertPort().port());
            if (!vtest::pumpUntil([&] { return link.expertCount() == 1; })) {
                std::printf("the expert station did not connect\n");
                return 1;
            }
            std::printf("in point to the button, through an expert station: median %.1f us\n",
                        inPointTime(link, list, rounds, 100000));
        }
        link.close();
        window.link = nullptr;
    }
    log.close();
    return 0;
}
