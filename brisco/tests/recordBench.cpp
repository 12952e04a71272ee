// Times RECORD in the cutter's window to the element button's in time: the mark takes the
// camera's captured frame, sends "XI01" and the button shows the point once it comes back,
// through the link's own loop-back and through an expert station that sends every message
// straight back (a port of its own thread on loopback, as another process would be). Runs the
// real window over the DV library and a synthetic PAL camera. Prints the medians. Not a test: it
// asserts nothing.
//
//   QT_QPA_PLATFORM=offscreen brisco_record_bench [rounds]

#include "brisco/dvCutter.h"
#include "brisco/elem_button.h"
#include "brisco/elem_combo.h"
#include "fenrow/dv/dvReplay.h"
#include "framework/core/netPort.h"
#include "framework/core/vObject.h"
#include "framework/extras/tests/widgetInput.h"
#include "tests/support/tempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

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

// RECORD, timed until element 1 shows its in time; then UNDO, until it shows none again.
double recordToInTime(dvCutter& cutter, int rounds)
{
    std::vector<double> times;
    elem_button& first = *cutter.elements().item(1);
    for (int i = 0; i < rounds; ++i) {
        const auto start = clock_type::now();
        cutter.mark();
        if (!vtest::pumpUntil([&] { return first.inText().len() > 0; })) {
            std::printf("the point did not come back\n");
            break;
        }
        times.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - start).count());
        cutter.undo();
        if (!vtest::pumpUntil([&] { return first.in() < 0; })) {
            std::printf("the undo did not come back\n");
            break;
        }
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    vtest::TempDir dir("brisco-record-bench");
    if (::chdir(dir.path().c_str()) != 0)
        return 1;
    setenv("VPLATFORM_DV_DEVICES", "synthetic:pal", 0);
    std::ofstream("dvcutter.ini") << "[gui]\nfullscreen=1\n[zav]\nport=0\nudp=0\n"
                                     "udpaddr=127.255.255.255\n[dv]\nfile=bench.dv\n";
    dvCutter cutter;
    vtest::pump();
    cutter.startRecording();
    if (!vtest::pumpUntil([&] { return cutter.state() == 1 && dvReplay_lastFrame() > 5; })) {
        std::printf("the recording did not start\n");
        return 1;
    }
    std::printf("RECORD to the in time, loop-back: median %.1f us\n", recordToInTime(cutter, rounds));
    {
        EchoStation station(cutter.link().expertPort().port());
        if (!vtest::pumpUntil([&] { return cutter.link().expertCount() == 1; })) {
            std::printf("the expert station did not connect\n");
            return 1;
        }
        std::printf("RECORD to the in time, through an expert station: median %.1f us\n",
                    recordToInTime(cutter, rounds));
    }
    return 0;
}
