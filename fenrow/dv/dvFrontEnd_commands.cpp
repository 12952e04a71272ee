// The text commands of the judging messages (element in and out points, the latency probe),
// element replay and the play time.

#include "fenrow/dv/dvFrontEnd.h"

#include "fenrow/dv/dvPlayFilter.h"
#include "fenrow/dv/internal/semaphoreGuard.h"
#include "framework/core/wtext.h"
#include "platform/sys/kernel.h"

#include <algorithm>
#include <string>

namespace vvideo {

namespace {

// A number as the stations' C library reads it: base 16 after a leading "0x", else base 10, with
// blanks and a sign in front; as far as it goes, 0 when nothing reads.
int32_t number(const std::u16string& text)
{
    const int base = text.size() >= 2 && text[0] == u'0' && text[1] == u'x' ? 16 : 10;
    return vcore::wtext::toLong(text.c_str(), nullptr, base);
}

// How long a replay that reads the record file pauses after each frame, while the writer lags
// more than 25 frames behind the capture: up to 20 ms, so the recording on the same disk keeps up.
constexpr int kLagAllowed = 25;
constexpr int kMaxPause = 20;
constexpr int kRecInfoWait = 500;

} // namespace

bool dvFrontEnd::call(const char* text)
{
    if (!text)
        return true;
    const std::string command(text);
    if (!_control) {
        log(("_" + command).c_str(), false);
        return true;
    }
    log(text, false);
    logBegin();
    const std::u16string wide(command.begin(), command.end());
    const std::u16string code = wide.substr(0, 2);
    if (code == u"XI" || code == u"XO") {
        const int32_t element = number(wide.size() > 2 ? wide.substr(2, 2) : std::u16string());
        const int32_t frame = number(wide.size() > 4 ? wide.substr(4) : std::u16string());
        if (element >= 0 && static_cast<uint32_t>(element) < elementCount)
            (code == u"XI" ? _in : _out)[element] = static_cast<int64_t>(frame);
    } else if (code == u"XR") {
        _stopwatch = GetTickCount();
        _latency = 0;
    } else if (code == u"Z+") {
        if (_latency == 0)
            _latency = GetTickCount() - _stopwatch;
    }
    logEnd();
    return true;
}

int64_t dvFrontEnd::inPoint(int n) const
{
    return n >= 0 && static_cast<uint32_t>(n) < elementCount ? _in[n] : -1;
}

int64_t dvFrontEnd::outPoint(int n) const
{
    return n >= 0 && static_cast<uint32_t>(n) < elementCount ? _out[n] : -1;
}

bool dvFrontEnd::playElement(int n)
{
    // Element 0 can be set but not played.
    if (n < 1 || static_cast<uint32_t>(n) >= elementCount || _in[n] < 0 || _out[n] < 0)
        return false;
    return replay(static_cast<uint64_t>(_in[n]), static_cast<uint64_t>(_out[n]), nullptr);
}

int dvFrontEnd::getTime()
{
    // 32-bit arithmetic throughout: a frame counts 40 ms at 25 frames per second, 33 at 30.
    const uint32_t frameTime = 1000 / framesPerSecond();
    const uint32_t frame = static_cast<uint32_t>(playedFrame());
    return static_cast<int>(frameTime * frame - _latency);
}

int dvFrontEnd::getRawTime()
{
    return static_cast<int>(playedFrame() * 1000 / framesPerSecond());
}

void dvFrontEnd::onRecInfo(uint64_t in, uint64_t out, uint32_t count)
{
    internal::boundedGuard guard(_recInfoLock, kRecInfoWait);
    if (!guard.held())
        return;
    const int lag = static_cast<int32_t>(static_cast<uint32_t>(in)) - static_cast<int32_t>(static_cast<uint32_t>(out));
    const int pause = std::clamp(lag - kLagAllowed, 0, kMaxPause);
    // The loader holds its lock only for short copies, never across a read or a sleep.
    _playFilter->setBreaker(static_cast<uint32_t>(pause));
    emitSignal(u"recInfo", in, out, count);
}

} // namespace vvideo
