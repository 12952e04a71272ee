#pragma once

#include "framework/core/netPort.h"
#include "framework/core/str.h"

#include <atomic>
#include <cstdint>

class videoStopwatch;

// The DV panel's delay probe: a UDP port on every local address where measuring devices on the
// rink's network send text lines. A line "xr" steps the panel's stopwatch, "xs" clears it; other
// lines are ignored. Datagrams are 8-bit text, cut into lines at LF (a CR stays in the line).
class videoDelayProbe : public vnet::netPort {
public:
    // A line longer than this is dropped up to its LF: datagrams without LF never fill memory.
    static constexpr uint32_t maxLine = 1024;

    // `stopwatch` is borrowed and outlives the probe.
    explicit videoDelayProbe(videoStopwatch& stopwatch);
    // The service thread ends while this object is whole.
    ~videoDelayProbe() override;

    // Listens on `port` of every local address (0: a port the system chooses, read back with
    // port()). False when it cannot.
    bool start(int port);
    // Characters of the line not yet ended.
    uint32_t pending() const { return _pending; }

protected:
    bool vData(vcore::ioport& port) override;

private:
    void take(char16_t c);

    videoStopwatch& _stopwatch;
    // The service thread's own.
    vcore::str _line;
    // Set while the rest of an overlong line is dropped.
    bool _dropping = false;
    std::atomic<uint32_t> _pending{0};
};
