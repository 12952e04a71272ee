// The DV panel's delay probe under the fuzzer, as it runs: its UDP port on a port the system
// chose, and a measuring device on a loopback address. An input is up to eight datagrams, each
// behind its two-byte length. An input is done once a closing datagram sent after them, a line
// end and an unfinished line of a length the probe reports, has been read.
#include "kelvo/replay/videoDelayProbe.h"
#include "kelvo/replay/videoStopwatch.h"
#include "tests/support/fuzz/fuzzInput.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/waitFor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The probe and the device for the whole run; the probe's thread runs to the end.
struct Rink {
    Rink()
    {
        if (!probe.start(0))
            fail("the probe's port did not open");
        port = static_cast<uint16_t>(probe.port());
    }
    videoStopwatch stopwatch;
    videoDelayProbe probe{stopwatch};
    vtest::LoopbackPeer device = vtest::LoopbackPeer::udp("127.0.0.5");
    uint16_t port = 0;
};

Rink& rink()
{
    static Rink* r = new Rink;
    return *r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Rink& r = rink();
    vtest::FuzzInput in(data, size);
    // The last input's closing line ends before this input begins.
    r.device.sendTo("127.0.0.1", r.port, "\n");
    for (int n = 0; n < 8 && !in.empty(); ++n)
        r.device.sendTo("127.0.0.1", r.port, in.sized());
    // Two lengths by turns: the unfinished line of the one before is never this one's.
    static uint32_t closings = 0;
    const uint32_t length = ++closings % 2 ? 700 : 701;
    if (!r.device.sendTo("127.0.0.1", r.port, "\n" + std::string(length, 'c')))
        fail("the probe did not take a datagram");
    if (!vtest::waitFor([&] { return r.probe.pending() == length; }))
        fail("the probe did not read an input");
    return 0;
}
