// The monitor port: a small text service for monitor programs outside the system. It reports
// the station's clock with the disk's temperature, the number of log files and the replay
// status, and takes two commands: "settime;<date and time>" and "reinitvideo". Lines are 8-bit
// text with ";" between fields, ended by LF.

#include "kelvo/app/ZAVCommClient.h"

#include "framework/core/daytime.h"
#include "framework/core/pendingBytes.h"
#include "framework/core/strtokens.h"
#include "kelvo/app/internal/linkSettings.h"
#include "kelvo/app/internal/monitorClock.h"
#include "kelvo/app/uiCmd.h"
#include "platform/sys/files.h"
#include "platform/sys/systemTime.h"

#include <cstdio>
#include <cstring>

struct ZAVCommClient::monitorConnection {
    kelvo::app::lineBuffer buffer{kelvo::app::lineBuffer::rule::monitor};
};

namespace {

// The "*.log" files of the working directory.
int32_t countLogFiles()
{
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(u"*.log", &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int32_t n = 0;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ++n;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return n;
}

} // namespace

void ZAVCommClient::_openMonitor(int32_t port)
{
    _monitor.bindAddress() = kelvo::app::bindAddressOf(*this);
    _monitor.open(0, false, true, port, false);
    _disk.search();
}

void ZAVCommClient::_onMonitorOpen(vcore::ioport* port)
{
    if (!port)
        return;
    auto* connection = static_cast<vnet::netPort*>(port);
    // The connection's thread starts after this report: its wait is set before it first waits.
    connection->timeout() = _monitorIdle;
    {
        std::lock_guard<std::mutex> guard(_monitorsLock);
        _monitors[port] = std::make_shared<monitorConnection>();
    }
    connection->connect(u"onData", &_monitorSlots, &_slots, &monitorSlots::data);
    connection->connect(u"onClose", &_monitorSlots, &_slots, &monitorSlots::closed);
    connection->connect(u"onTimeOut", &_monitorSlots, &_slots, &monitorSlots::idle);
}

void ZAVCommClient::_onMonitorData(vcore::ioport* port)
{
    std::shared_ptr<monitorConnection> c;
    {
        std::lock_guard<std::mutex> guard(_monitorsLock);
        auto it = _monitors.find(port);
        if (it == _monitors.end())
            return;
        c = it->second;
    }
    const vcore::pendingBytes bytes = vcore::readPending(*port);
    c->buffer.add(bytes.data, static_cast<uint32_t>(bytes.size));
    if (const uint32_t dropped = c->buffer.takeDropped()) {
        std::printf("monitor: %u line(s) over %u characters dropped\n", dropped, c->buffer.cap());
        std::fflush(stdout);
    }
    vcore::str line;
    while (c->buffer.takeLine(line))
        _monitorLine(line, port);
}

// Text without a line end is a line once the monitor program has paused: a line that merely came
// in two pieces is still whole by then.
void ZAVCommClient::_onMonitorIdle(vcore::ioport* port)
{
    std::shared_ptr<monitorConnection> c;
    {
        std::lock_guard<std::mutex> guard(_monitorsLock);
        auto it = _monitors.find(port);
        if (it == _monitors.end())
            return;
        c = it->second;
    }
    vcore::str rest;
    if (c->buffer.takeRest(rest))
        _monitorLine(rest, port);
}

void ZAVCommClient::_onMonitorClose(vcore::ioport* port)
{
    if (!port)
        return;
    _onMonitorIdle(port);
    port->disconnect(&_monitorSlots);
    std::lock_guard<std::mutex> guard(_monitorsLock);
    _monitors.erase(port);
}

void ZAVCommClient::_monitorLine(const vcore::str& line, vcore::ioport* port)
{
    // A monitor program that spoke keeps its place when the port is full.
    static_cast<vnet::netPort*>(port)->setIdentified();
    vcore::strtokens_var fields(u";");
    fields.splitStr(line);
    const vcore::str command(fields[0]);
    if (command.compareI(u"settime") == 0) {
        _setTime(vcore::str(fields[1]), port);
    } else if (command.compareI(u"reinitvideo") == 0) {
        if (uiObject* root = rootObject()) {
            uiCmd reinit(vcore::str(u"video_reinit"));
            root->command(&reinit);
        }
        std::printf("update\n");
        std::fflush(stdout);
    }
}

// The clock is set only through the platform's clock setter, and every request is printed with
// the program that made it.
void ZAVCommClient::_setTime(const vcore::str& text, vcore::ioport* port)
{
    auto* connection = static_cast<vnet::netPort*>(port);
    vcore::str peer;
    vnet::netPort::ip2str(connection->opponentIP(), peer);
    vcore::str shown(text);
    std::printf("settime from %s:%d: %s\n", peer.getStr(), static_cast<int>(connection->portOpponent()),
                shown.getStr());
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::optional<SYSTEMTIME> wanted = kelvo::app::readMonitorTime(text, now);
    if (!wanted) {
        std::printf("settime refused: a field is out of range\n");
    } else if (SetLocalTime(&*wanted)) {
        std::printf("set time to %s\n", shown.getStr());
    }
    std::fflush(stdout);
}

bool ZAVCommClient::_monitorHasClient()
{
    return _monitor.anyClientConnected();
}

void ZAVCommClient::_monitorWrite(const vcore::str& line)
{
    if (!_monitorHasClient())
        return;
    vcore::str bytes(line);
    const char* p = bytes.getStr();
    _monitor.write(p, static_cast<uint32_t>(std::strlen(p)), nullptr);
}

void ZAVCommClient::_anim()
{
    if (!_monitorHasClient())
        return;
    const int temperature = _disk.temperature();
    vcore::str now;
    vcore::daytime().toStr(now);
    vcore::str line(u"time;");
    line.Append(now);
    if (temperature > kelvo::app::diskSensor::none) {
        vcore::str degrees;
        degrees.sprintf(u" - %d\u00ba", temperature);
        line.Append(degrees);
    }
    line += u"\n";
    _monitorWrite(line);
}

void ZAVCommClient::_status()
{
    if (!_monitorHasClient())
        return;
    const int32_t n = countLogFiles();
    if (n == _logFiles)
        return;
    _logFiles = n;
    vcore::str line;
    line.sprintf(u"info;log files: %d\n", n);
    _monitorWrite(line);
}
