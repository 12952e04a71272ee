/*
 * Drives a replay library loaded at run time: the constructor opens it, collects its entry points
 * and starts it in the host's window, and later calls test the pointer they need before using it.
 * play(), step() and getposition() convert between seconds and frames with _rate(), and the last
 * two start from _playedFrame(). A few functions are looked up again at each use through
 * _function(). The pointers are good only while the library stays loaded, so the destructor's
 * close() ends their use.
 */
#include "replay/plugin/dunmore/Dunmore.h"

#include "framework/core/str.h"

#include <cmath>
#include <limits>

namespace {

// F is deduced from the member that receives the address, so the cast takes its type from the
// member's declaration.
template <typename F>
void lookUp(const vcore::lib& library, const char* name, F& entry)
{
    entry = reinterpret_cast<F>(library.symbol(vcore::str(name)));
}

} // namespace

Dunmore::Dunmore(HWND parent)
{
    if (!_library.open(u"fenrow_dv.dll", false))
        return;
    // In the library's order; the ones never called are looked up all the same.
    lookUp(_library, "dvReplay_init", _init);
    lookUp(_library, "dvReplay_reinit", _reinit);
    lookUp(_library, "dvReplay_setSize", _setSize);
    lookUp(_library, "dvReplay_setPos", _setPos);
    lookUp(_library, "dvReplay_live", _live);
    lookUp(_library, "dvReplay_startRecord", _startRecord);
    lookUp(_library, "dvReplay_stopRecord", _stopRecord);
    lookUp(_library, "dvReplay_call", _call);
    lookUp(_library, "dvReplay_replay", _replay);
    lookUp(_library, "dvReplay_seekPosition", _seekPosition);
    lookUp(_library, "dvReplay_getTime", _getTime);
    lookUp(_library, "dvReplay_getFrame", _getFrame);
    if (!_getFrame)
        lookUp(_library, "dvReplay_playedFrame", _getFrame);
    lookUp(_library, "dvReplay_speed", _speed);
    lookUp(_library, "dvReplay_playing", _playing);
    lookUp(_library, "dvReplay_framesPerSecond", _framesPerSecond);
    lookUp(_library, "dvReplay_frameCount", _frameCount);
    if (!_init)
        return;
    _parent = parent;
    _started = _init(parent) != 0;
    if (_started && _setPos) {
        _x = 0;
        _y = 0;
        _setPos(_x, _y);
    }
}

Dunmore::~Dunmore()
{
    _library.close();
    _started = false;
}

void* Dunmore::_function(const char* name) const
{
    return _library.symbol(vcore::str(name));
}

uint32_t Dunmore::_rate()
{
    const uint32_t rate = _framesPerSecond ? _framesPerSecond() : 25;
    // A library that answers 0 would make every position infinite.
    return rate ? rate : 25;
}

bool Dunmore::_playedFrame(int32_t& frame)
{
    if (!_getFrame)
        return false;
    // Cut to 32 bits first, then read as signed: 4294967295 becomes -1.
    frame = static_cast<int32_t>(static_cast<uint32_t>(_getFrame()));
    return true;
}

bool Dunmore::record()
{
    // The library records into its own record file.
    return _startRecord && _startRecord(nullptr) != 0;
}

void Dunmore::stopRecord()
{
    if (_stopRecord)
        _stopRecord();
}

bool Dunmore::play(double from, double to)
{
    if (!_replay)
        return false;
    const double rate = _rate();
    const double first = rate * from;
    const double last = rate * to;
    // Frame numbers the library's int takes; anything else is no stretch of a recording.
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    // Written as a negated "in range" so that NaN, which fails every comparison, is refused too.
    // It has to come before the casts, since converting a double outside int's range is undefined.
    if (!(first >= lowest && first <= highest && last >= lowest && last <= highest))
        return false;
    // The casts truncate toward zero: at 25 frames per second, 6.5 s is 162.5 and becomes frame
    // 162.
    return _replay(static_cast<int>(first), static_cast<int>(last), nullptr) > 0;
}

void Dunmore::stop()
{
    stopRecord();
    if (auto live = reinterpret_cast<decltype(&dvReplay_live)>(_function("dvReplay_live")))
        live();
}

bool Dunmore::speed(double v)
{
    auto setSpeed = reinterpret_cast<decltype(&dvReplay_setSpeed)>(_function("dvReplay_setSpeed"));
    return setSpeed && setSpeed(v) != 0;
}

bool Dunmore::step(double seconds)
{
    int32_t frame = 0;
    // _playedFrame() fills frame as part of this test, so nothing below may run before it.
    if (!_seekPosition || !_playedFrame(frame) || !std::isfinite(seconds))
        return false;
    const double frames = _rate() * seconds;
    constexpr double limit = std::numeric_limits<int32_t>::max();
    if (!(std::fabs(frames) <= limit))
        return false;
    // Truncated, not rounded: 0.1 s at 25 frames per second is 2.5 and moves 2 frames.
    int32_t n = static_cast<int32_t>(frames);
    // At least one frame, in the step's own direction: a short step back goes back.
    if (n == 0)
        n = seconds < 0 ? -1 : 1;
    auto currentSpeed = reinterpret_cast<decltype(&dvReplay_speed)>(_function("dvReplay_speed"));
    // A library that is already paused is not told again.
    if (currentSpeed && currentSpeed() != 0)
        speed(0);
    // Added in 64 bits, so a step from the largest 32-bit frame cannot overflow. A target before
    // frame 0 is not clamped; it goes to the library as a wrapped unsigned value.
    const int64_t target = static_cast<int64_t>(frame) + n;
    return _seekPosition(static_cast<uint64_t>(target)) != 0;
}

double Dunmore::getposition()
{
    int32_t frame = 0;
    if (!_playedFrame(frame))
        return 0.0;
    return frame / static_cast<double>(_rate());
}

bool Dunmore::resize(int width, int height, int)
{
    // Without dvReplay_setSize nothing is moved either, and the answer is still true.
    if (_setSize) {
        _setSize(width, height);
        _x = 0;
        _y = 0;
        if (_setPos)
            _setPos(_x, _y);
    }
    return true;
}
