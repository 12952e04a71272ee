// The replay object's plug-in: choosing and loading it, and recording, replaying, restarting and
// resynchronising through it. Every call through a missing entry point is skipped.

#include "kelvo/replay/OxbelDirect.h"

#include "framework/core/iniFile.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/replay/replayClock.h"
#include "platform/sys/files.h"
#include "platform/sys/kernel.h"
#include "platform/sys/modules.h"

#include <cstdio>

namespace {

bool fileExists(const char16_t* name)
{
    return GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES;
}

template <typename F>
void lookUp(const vcore::lib& library, const char16_t* name, F& entry)
{
    entry = reinterpret_cast<F>(library.symbol(name));
}

} // namespace

// A named choice makes one attempt; otherwise the camera's settings decide between the RTSP and
// the DV plug-in, and the outside plug-in is the last resort.
bool OxbelDirect::choosePlugin()
{
    const vcore::str param(attrText(u"param"));
    if (param.compareI(u"RTSP") == 0)
        return loadPlugin(u"Hexley.dll");
    if (param.compareI(u"HD") == 0)
        return loadPlugin(u"Varnell.dll");
    if (param.compareI(u"DV") == 0)
        return loadPlugin(u"Dunmore.dll");
    const char16_t* first = fileExists(u"rtsp.ini") ? u"Hexley.dll" : u"Dunmore.dll";
    return loadPlugin(first) || loadPlugin(u"Varnell.dll");
}

bool OxbelDirect::loadPlugin(const char16_t* fileName)
{
    if (_library.handle()) {
        setEraseColor(0xFF000000);
        freePlugin();
    }
    // Kept loaded: the plug-in's threads and window may outlive this object.
    if (!_library.open(fileName, true))
        return false;
    using namespace replay;
    lookUp(_library, startupName, _entries.startup);
    lookUp(_library, cleanupName, _entries.cleanup);
    lookUp(_library, recordName, _entries.record);
    lookUp(_library, playName, _entries.play);
    lookUp(_library, stopName, _entries.stop);
    lookUp(_library, stopRecordName, _entries.stopRecord);
    lookUp(_library, speedName, _entries.speed);
    lookUp(_library, stepName, _entries.step);
    lookUp(_library, resizeName, _entries.resize);
    lookUp(_library, zoomName, _entries.zoom);
    lookUp(_library, midpositionName, _entries.midposition);
    lookUp(_library, getpositionName, _entries.getposition);
    lookUp(_library, getlengthName, _entries.getlength);
    lookUp(_library, setposName, _entries.setpos);
    lookUp(_library, setcontrolName, _entries.setcontrol);
    lookUp(_library, setFPSName, _entries.setFPS);
    lookUp(_library, resyncName, _entries.resync);

    const bool started = !_entries.startup || _entries.startup(winId()) > 0;
    if (!started) {
        // The library stays loaded with its entry points until the next load.
        setEraseColor(0xFF000000);
        return false;
    }
    if (_entries.setcontrol)
        _entries.setcontrol(0);
    setEraseMode(0);
    repaint();
    return true;
}

// Only a plug-in that did not start is ever given back: one that runs keeps its threads.
void OxbelDirect::freePlugin()
{
    if (HMODULE module = static_cast<HMODULE>(_library.handle()))
        FreeLibrary(module);
    _library.close();
    _entries = Entries();
}

void OxbelDirect::startRecording()
{
    if (_recordingStart || !_entries.record)
        return;
    vcore::str path(_recordPath);
    if (_entries.record(path.getStr()) > 0) {
        _replayActive = false;
        _recordingStart = replayClock::milliseconds();
    }
}

void OxbelDirect::stopRecording()
{
    if (_recordingStart) {
        _playPath = _recordPath;
        _recordedLength = static_cast<double>(replayClock::milliseconds() - *_recordingStart) / 1000.0;
        std::printf("reclen = %.3f\n", _recordedLength);
        std::fflush(stdout);
        _recordingStart.reset();
    }
    if (_entries.stopRecord)
        _entries.stopRecord();
    _speed = 1.0;
}

void OxbelDirect::stopAll()
{
    stopRecording();
    if (_entries.stop)
        _entries.stop();
    _speed = 1.0;
    _replayActive = false;
}

// Elements outside 1 to 20 (from 0 > to -1) and an element with only its in point (from > to)
// replay the last range again; an element without points plays nothing.
void OxbelDirect::playElement(int n)
{
    double from = 0.0;
    double to = -1.0;
    if (n >= 1 && n <= elements) {
        from = _marks[n];
        to = _marks[n + elements];
    }
    _marks[0] = 0.0;
    if (from > to)
        playRange(_rangeFrom, _rangeTo);
    else if (to > 0 && from >= 0)
        playRange(from, to);
    else
        return;
    giveRoot(u"video_replay");
}

// Before any replay the stored range is 0 to 0, so the first replay of the last range plays the
// whole last recording.
bool OxbelDirect::playRange(double from, double to)
{
    if (!_entries.play)
        return false;
    if (from < 0)
        from = 0;
    if (to <= from)
        to = _recordedLength;
    vcore::str path(_playPath);
    if (_entries.play(path.getStr(), from, to) < 1)
        return false;
    _rangeFrom = from;
    _rangeTo = to;
    _speed = 1.0;
    _replayActive = true;
    return true;
}

// A pause always resumes at normal speed.
void OxbelDirect::togglePause()
{
    if (!_entries.speed || !_replayActive)
        return;
    _speed = _speed == 0.0 ? 1.0 : 0.0;
    _entries.speed(_speed);
}

// A plug-in that can resynchronise itself is never taken down; any other is cleaned up and
// started again in the same window. The waits give its threads time to end and begin.
void OxbelDirect::restart()
{
    if (_entries.resync) {
        _entries.resync(1);
        return;
    }
    Sleep(200);
    if (_entries.cleanup)
        _entries.cleanup();
    Sleep(10);
    if (_entries.startup) {
        _entries.startup(winId());
        // A plug-in started afresh knows nothing of the window's size yet.
        layout();
    }
    Sleep(200);
}

// The camera's settings say, at each participant, how the live picture is brought back in step.
void OxbelDirect::resynchronise()
{
    vcore::iniFile settings;
    settings.load(u"rtsp.ini");
    const int mode = settings.get(u"rtsp.resync").getI();
    if (mode == 2) {
        Sleep(10);
        if (_entries.cleanup)
            _entries.cleanup();
        Sleep(100);
        if (_entries.startup)
            _entries.startup(winId());
        Sleep(100);
    } else if (mode == 1) {
        if (_entries.resync)
            _entries.resync(0);
    }
}

double OxbelDirect::position()
{
    double seconds = 0.0;
    if (_entries.getposition)
        _entries.getposition(&seconds);
    return seconds;
}
