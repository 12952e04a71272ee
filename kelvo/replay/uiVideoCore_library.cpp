// The DV panel's calls into the DV library: loading it, the library commands, replay, speed and
// seeking. A call through a missing entry point is skipped.

#include "kelvo/replay/uiVideoCore.h"

#include "kelvo/app/uiCmd.h"

#include <string>

namespace {

template <typename F>
void lookUp(const vcore::lib& library, const char* name, F& entry)
{
    entry = reinterpret_cast<F>(library.symbol(vcore::str(name)));
}

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

} // namespace

// Loaded once: a library that is there already counts as not started.
bool uiVideoCore::load(const char16_t* file)
{
    if (_library.handle())
        return false;
    // Kept loaded for the life of the process: its capture and windows outlive the panel.
    if (!_library.open(file, true))
        return false;
    lookUp(_library, "dvReplay_init", _init);
    lookUp(_library, "dvReplay_reinit", _reinit);
    lookUp(_library, "dvReplay_setSize", _setSize);
    lookUp(_library, "dvReplay_setPos", _setPos);
    lookUp(_library, "dvReplay_startRecord", _startRecord);
    lookUp(_library, "dvReplay_stopRecord", _stopRecord);
    lookUp(_library, "dvReplay_call", _call);
    lookUp(_library, "dvReplay_playElement", _playElement);
    lookUp(_library, "dvReplay_seekPosition", _seekPosition);
    lookUp(_library, "dvReplay_getTime", _getTime);
    lookUp(_library, "dvReplay_getFrame", _getFrame);
    if (!_getFrame)
        lookUp(_library, "dvReplay_playedFrame", _getFrame);
    _getLength = _library.symbol(u"dvReplay_getLength");
    lookUp(_library, "dvReplay_speed", _speed);
    lookUp(_library, "dvReplay_playing", _playing);
    return true;
}

void uiVideoCore::forget()
{
    _init = nullptr;
    _reinit = nullptr;
    _setSize = nullptr;
    _setPos = nullptr;
    _startRecord = nullptr;
    _stopRecord = nullptr;
    _call = nullptr;
    _playElement = nullptr;
    _seekPosition = nullptr;
    _getTime = nullptr;
    _getFrame = nullptr;
    _getLength = nullptr;
    _speed = nullptr;
    _playing = nullptr;
    _initialized = false;
}

void* uiVideoCore::function(const char* name) const
{
    // Nothing once close() forgot the library.
    return _init ? _library.symbol(vcore::str(name)) : nullptr;
}

// The judging message as the library's text command: STX, the fields as received, ETX. A
// participant change is not passed on.
void uiVideoCore::passOn(const uiCmd& cmd)
{
    if (!_call)
        return;
    vcore::str fields;
    for (uint32_t i = 0; i < cmd.argCount(); ++i)
        fields += cmd.arg(i).getWCStr();
    if (fields.findStr(u"PC") == 0)
        return;
    std::string text(1, kStx);
    text += fields.getStr();
    text += kEtx;
    _call(text.c_str());
}

void uiVideoCore::setSpeed(double v)
{
    if (v != 0)
        _lastSpeed = v;
    if (auto set = reinterpret_cast<decltype(&dvReplay_setSpeed)>(function("dvReplay_setSpeed")))
        set(v);
}

bool uiVideoCore::running()
{
    return _speed && _speed() != 0;
}

void uiVideoCore::togglePause()
{
    double next = _lastSpeed;
    const double current = _speed ? _speed() : 0.0;
    if (current != 0) {
        _lastSpeed = current;
        next = 0;
    }
    setSpeed(next);
}

void uiVideoCore::seekRelative(int64_t frames)
{
    if (!_getFrame || !_seekPosition)
        return;
    _seekPosition(_getFrame() + static_cast<uint64_t>(frames));
}

void uiVideoCore::live()
{
    if (auto goLive = reinterpret_cast<decltype(&dvReplay_live)>(function("dvReplay_live")))
        goLive();
}
