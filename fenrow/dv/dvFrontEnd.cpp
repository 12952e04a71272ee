// The front end's life, its settings, its queries and the playback and recording members.

#include "fenrow/dv/dvFrontEnd.h"

#include "fenrow/dv/dvPlayFilter.h"
#include "fenrow/dv/dvRecFilter.h"
#include "framework/core/var.h"
#include "platform/com/apartment.h"
#include "platform/sys/files.h"
#include "platform/sys/kernel.h"

#include <algorithm>
#include <cstring>

namespace vvideo {

namespace {

// A pop-up that the caller's windows take in as their child; it draws nothing of its own. The
// window is made when the video is first shown (_ensureWindow).
constexpr uint32_t kFrameFlags = vwin::widgetFlag::popup | vwin::widgetFlag::doNotCreate;
constexpr int kNoErase = 0;

// The value of `key` when the file has it.
bool readInt(const vcore::iniFile& ini, const char16_t* key, int& out)
{
    if (!ini.defined(key))
        return false;
    out = ini.get(key).getI();
    return true;
}

bool readBool(const vcore::iniFile& ini, const char16_t* key, int& out)
{
    if (!ini.defined(key))
        return false;
    out = ini.get(key).getB() ? 1 : 0;
    return true;
}

} // namespace

dvFrontEnd::dvFrontEnd()
    : vwin::vWidget(u"VIDEOFRAME", kFrameFlags, nullptr), _recFilter(new dvRecFilter),
      _playFilter(new dvPlayFilter), _holder(u"", kFrameFlags, nullptr)
{
    setEraseMode(kNoErase);
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(joined))
        _comThread = GetCurrentThreadId();
    _log.create(u"fenrow.log");
    _resetElements();
    _recFilter->store().connect(u"poolInfo", this, this, &dvFrontEnd::onRecInfo);
    _playFilter->connect(u"playTime", this, this, &dvFrontEnd::onPlayTime);
    _readSettings();
    initRecord();
}

dvFrontEnd::~dvFrontEnd()
{
    // No report of the writer or the pump may reach a front end that is going.
    closeSlots();
    if (_windowsHere()) {
        hideWindow();
    } else {
        // Moving or hiding another thread's window waits for that thread, which may be waiting
        // for the loader's lock this unload holds: the windows only let go of us.
        log("hide", false);
        destroy();
        _holder.destroy();
    }
    _recFilter->store().disconnect(this);
    _playFilter->disconnect(this);
    done();
    // A name the user gave (dvReplay_setRecFile, "dv.file") is the user's recording and stays.
    const bool defaultRecording =
        _recFile == u"temp.dv" || (_placedFile.len() > 0 && _recFile == _placedFile);
    _log.close();
    if (defaultRecording)
        DeleteFileW(_recFile);
    _recFilter->Release();
    _playFilter->Release();
    // Ours first: the holder would take it along.
    destroy();
    _holder.destroy();
    if (_comThread == GetCurrentThreadId())
        CoUninitialize();
}

void dvFrontEnd::_readSettings()
{
    _dvIni.load(u"dv.ini");
    _videoIni.load(u"video.ini");
    readBool(_dvIni, u"dv.control", _control);
    readBool(_dvIni, u"dv.logging", _logging);
    int frames = 0;
    if (readInt(_dvIni, u"dv.maxfilesize", frames))
        setMaxFilesize(static_cast<uint32_t>(frames));
    readInt(_dvIni, u"dv.playdelay", _playDelay);
    readInt(_dvIni, u"dv.input", _input);
    if (_dvIni.defined(u"dv.file")) {
        _recFile = _dvIni.getS(u"dv.file");
        _playFile = _recFile;
    }
    int deinterlace = 0;
    readBool(_videoIni, u"video.deinterlace", deinterlace);
    setDeinterlace(deinterlace != 0);
    readInt(_videoIni, u"video.filter", _videoFilter);
}

void dvFrontEnd::_resetElements()
{
    std::fill(std::begin(_in), std::end(_in), -1);
    std::fill(std::begin(_out), std::end(_out), -1);
}

void dvFrontEnd::onPlayTime()
{
}

void dvFrontEnd::setInput(int input)
{
    _input = input;
}

void dvFrontEnd::setMaxRecFrames(uint32_t n)
{
    _maxRecFrames = n;
}

void dvFrontEnd::setMaxPlayFrames(uint32_t n)
{
    _maxPlayFrames = n;
}

void dvFrontEnd::setPlayDelay(int ms)
{
    _playDelay = ms;
}

void dvFrontEnd::setRecFile(const char16_t* name)
{
    _recFile = name ? name : u"";
}

void dvFrontEnd::setPlayFile(const char16_t* name)
{
    _playFile = name ? name : u"";
}

void dvFrontEnd::setRemoteFile(const char16_t* name)
{
    _recFilter->store().setRemoteFile(name ? name : u"");
}

void dvFrontEnd::setMaxFilesize(uint32_t frames)
{
    // A count of frames, never below 0: the high half stays 0.
    _recFilter->store().setMaxFilesize(static_cast<int64_t>(frames));
}

void dvFrontEnd::setDeinterlace(bool on)
{
    log(on ? "fenrow set deinterlacing on" : "fenrow set deinterlacing off", true);
    _deinterlace = on;
}

HWND dvFrontEnd::setInfoDrain(HWND window, UINT message, play_info* info)
{
    return _playFilter->setInfoDrain(window, message, info);
}

void dvFrontEnd::getRecFilename(char* buffer)
{
    getRecFilename(buffer, recFilenameRoom);
}

bool dvFrontEnd::getRecFilename(char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return false;
    vcore::str name(_recFile);
    const char* text = name.getStr();
    const size_t length = text ? std::strlen(text) : 0;
    if (length + 1 > size) {
        buffer[0] = 0;
        return false;
    }
    std::memcpy(buffer, text ? text : "", length + 1);
    return true;
}

bool dvFrontEnd::paused()
{
    return _playFilter->paused();
}

bool dvFrontEnd::playing()
{
    return _playFilter->playing();
}

double dvFrontEnd::speed()
{
    return _playFilter->speed();
}

uint64_t dvFrontEnd::playedFrame()
{
    return _playFilter->playedFrame();
}

uint64_t dvFrontEnd::lastFrame()
{
    return _recFilter->store().lastFrame();
}

uint64_t dvFrontEnd::writtenFrame()
{
    return _recFilter->store().writtenFrame();
}

uint32_t dvFrontEnd::frameSize()
{
    return _recFilter->store().frameSize();
}

uint32_t dvFrontEnd::framesPerSecond()
{
    return _recFilter->store().framesPerSecond();
}

uint32_t dvFrontEnd::frameCount()
{
    return _recFilter->frameCount();
}

bool dvFrontEnd::live()
{
    log("live", true);
    logBegin();
    const bool result = _playFilter->live();
    logEnd();
    return result;
}

bool dvFrontEnd::pause()
{
    log("pause", true);
    return _playFilter->setPause(true);
}

bool dvFrontEnd::resume()
{
    log("resume", true);
    return _playFilter->setPause(false);
}

bool dvFrontEnd::replay(uint64_t from, uint64_t to, const char16_t* file)
{
    log("replay", true);
    logBegin();
    bool result = false;
    if (_built) {
        const char16_t* name = file && file[0] ? file : _playFile.getWCStr();
        result = _playFilter->play(from, to, name, 1.0, _playDelay, _maxPlayFrames);
    }
    logEnd();
    return result;
}

bool dvFrontEnd::setSpeed(double speed)
{
    log("speed", true);
    return _playFilter->setSpeed(speed);
}

bool dvFrontEnd::seekPosition(uint64_t frame)
{
    log("seek", true);
    _playFilter->seekFrame(static_cast<int64_t>(frame));
    return true;
}

bool dvFrontEnd::startRecord(const char16_t* file)
{
    log("startRecord", true);
    logBegin();
    _resetElements();
    const char16_t* name = file && file[0] ? file : _recFile.getWCStr();
    const bool started = _recFilter->store().startRecord(name);
    // The mark says "recording" only while a recording runs (a failed start has ended the one
    // before): every drain reads it.
    _playFilter->setRecording(started);
    _playFilter->reset();
    logEnd();
    return started;
}

void dvFrontEnd::stopRecord()
{
    log("stopRecord", true);
    logBegin();
    _playFilter->setRecording(false);
    _recFilter->store().stopRecord();
    logEnd();
}

} // namespace vvideo
