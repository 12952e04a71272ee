/*
 * Turns datagram bytes into stopwatch commands. vData reads what has arrived and hands it byte by
 * byte to take, which collects a line and acts on it when LF comes. The line is kept between
 * calls, so a command split over two datagrams still works.
 */
#include "kelvo/replay/videoDelayProbe.h"

#include "kelvo/replay/videoStopwatch.h"

#include <vector>

videoDelayProbe::videoDelayProbe(videoStopwatch& stopwatch)
    : vnet::netPort(nullptr, 0, connDatagram | connServer, dgram, udp), _stopwatch(stopwatch)
{
}

videoDelayProbe::~videoDelayProbe()
{
    close();
    // A service thread that the close let go may still be in this class's handlers.
    awaitReleased();
}

bool videoDelayProbe::start(int port)
{
    if (port < 0 || port > 65535)
        return false;
    return open(u"", true, true, port, false, false);
}

bool videoDelayProbe::vData(vcore::ioport&)
{
    const uint64_t size = remain();
    if (size == 0) {
        nextDatagram();
        return true;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    uint32_t done = 0;
    read(bytes.data(), static_cast<uint32_t>(bytes.size()), &done);
    for (uint32_t i = 0; i < done; ++i)
        // Each byte is the character of the same value; zero bytes are dropped.
        if (bytes[i] != 0)
            take(static_cast<char16_t>(bytes[i]));
    return true;
}

void videoDelayProbe::take(char16_t c)
{
    if (c == u'\n') {
        if (!_dropping) {
            if (_line == u"xr")
                _stopwatch.step();
            else if (_line == u"xs")
                _stopwatch.clear();
        }
        _line = u"";
        _pending = 0;
        _dropping = false;
        return;
    }
    if (_dropping)
        return;
    // Reached by a character other than LF, so a line of exactly 1024 characters still counts when
    // LF follows; one more throws away the whole line, not just its tail.
    if (_line.len() >= maxLine) {
        _line = u"";
        _pending = 0;
        _dropping = true;
        return;
    }
    _line += c;
    _pending = _line.len();
}
