#pragma once

#include "fenrow/dv/dvReplay.h"
#include "fenrow/dv/dvVideoWindow.h"
#include "framework/core/export.h"
#include "framework/core/file.h"
#include "framework/core/iniFile.h"
#include "framework/core/semaphore.h"
#include "framework/core/str.h"
#include "framework/win/com_fg.h"
#include "framework/win/com_filter.h"
#include "framework/win/vWidget.h"

#include <cstddef>
#include <cstdint>

namespace vvideo {

class dvPlayFilter;
class dvRecFilter;

// What drives the DV library. It runs two graphs side by side: the capture graph takes the
// camera's frames through the DV splitter into the capture sink, which fills the record ring and
// the record file; the playback graph takes frames from the playback source through the DV
// decoder into a video renderer, whose video window shows inside a window of the caller. Once
// built, recording and replay only switch the frame store and the playback source.
//
// Beside the graphs it keeps its settings ("dv.ini", "video.ini"), places the default record
// file on the fixed drive with the most free space, writes the log "fenrow.log", and acts on the
// text commands of the judging messages: the element in and out points and the latency probe.
//
// The library holds one, dvFE, from the first call that needs it to its unload. Its windows are
// made when the video is first shown and belong to the thread that showed it; the settings,
// the graphs, the element points and the log are driven from one caller thread at a time. The
// queries and the playback members may be called from any thread.
class V_EXPORT dvFrontEnd : public vwin::vWidget {
public:
    // The element points kept: elements 0 to 127.
    static constexpr uint32_t elementCount = 128;
    // The room dvReplay_getRecFilename's callers give for the name, its NUL included.
    static constexpr size_t recFilenameRoom = 260;

    // Reads the settings, opens the log and places the record file (dvFrontEnd.cpp); makes no
    // window.
    dvFrontEnd();
    // Tears everything down, and deletes the default recording. Waits for no window's thread:
    // windows of another thread are let go of, not moved or destroyed.
    ~dvFrontEnd() override;
    dvFrontEnd(const dvFrontEnd&) = delete;
    dvFrontEnd& operator=(const dvFrontEnd&) = delete;

    // The log (dvFrontEnd_log.cpp). `text` is borrowed; an optional line is written only while
    // logging is on.
    void log(const char* text, bool optional);
    void logBegin();
    void logEnd();

    // Places the default record file "temp.dv" on the fixed drive with the most free space
    // (dvFrontEnd_record.cpp); false, after a message box, when none has enough.
    bool initRecord();

    // Text commands and time (dvFrontEnd_commands.cpp). `text` is borrowed; always true.
    bool call(const char* text);
    bool playElement(int n);
    int getTime();
    int getRawTime();
    // Element n's points; -1 for an unset one and for n outside the elements.
    int64_t inPoint(int n) const;
    int64_t outPoint(int n) const;
    uint32_t latency() const { return _latency; }

    // The frame store's report of its writer, on the writer's thread.
    void onRecInfo(uint64_t in, uint64_t out, uint32_t count);
    void onPlayTime();

    // Settings (dvFrontEnd.cpp). Names are copied; null stores an empty name.
    void setInput(int input);
    void setMaxRecFrames(uint32_t n);
    void setMaxPlayFrames(uint32_t n);
    void setPlayDelay(int ms);
    void setRecFile(const char16_t* name);
    void setPlayFile(const char16_t* name);
    void setRemoteFile(const char16_t* name);
    void setMaxFilesize(uint32_t frames);
    void setDeinterlace(bool on);
    // `info` is borrowed until the drain is replaced; answers the previous window.
    HWND setInfoDrain(HWND window, UINT message, play_info* info);

    dvRecFilter& recFilter() { return *_recFilter; }
    dvPlayFilter& playFilter() { return *_playFilter; }
    const vcore::str& recFile() const { return _recFile; }
    const vcore::str& playFile() const { return _playFile; }
    // The record file name as 8-bit text with its NUL into `buffer`, which has room for
    // recFilenameRoom bytes; a name that does not fit gives the empty text.
    void getRecFilename(char* buffer);
    // The same into `size` bytes; false, with the empty text when there is room for it, when
    // the name does not fit.
    bool getRecFilename(char* buffer, size_t size);

    // Queries: the playback source's and the frame store's values.
    bool paused();
    bool playing();
    double speed();
    uint64_t playedFrame();
    uint64_t lastFrame();
    uint64_t writtenFrame();
    uint32_t frameSize();
    uint32_t framesPerSecond();
    // Frames the capture sink received since the previous call.
    uint32_t frameCount();

    // Playback and recording.
    bool live();
    bool pause();
    bool resume();
    // `file` is borrowed; null or empty names the play file.
    bool replay(uint64_t from, uint64_t to, const char16_t* file);
    bool setSpeed(double speed);
    bool seekPosition(uint64_t frame);
    // `file` is borrowed; null or empty names the record file.
    bool startRecord(const char16_t* file);
    void stopRecord();

    // The graphs and the video window (dvFrontEnd_graphs.cpp, dvFrontEnd_window.cpp).
    bool showWindow(HWND parent);
    // The graph build; a started front end only shows the video.
    bool init(HWND parent, bool unused = false);
    bool reinit(HWND parent);
    // A replay of `file` (borrowed, 8-bit) without a camera.
    bool playinit(HWND parent, int from, int to, const char* file);
    bool hideWindow();
    void done();
    // `text` is borrowed; always false.
    bool onError(const char16_t* text);
    bool setSize(int w, int h);
    bool setPos(int x, int y);
    void destroyEvent() override;
    void resizeEvent(int w, int h) override;
    bool _initVideoWindow();
    bool _configureVideoWindow();

    // Started while the capture graph exists; built after a complete build.
    bool started() const { return _capture.initialized(); }
    bool built() const { return _built; }
    bool hasVideoWindow() const { return _videoWindow.initialized(); }
    int logDepth() const { return _logDepth; }

private:
    // A build that stopped at `step` (0 for the steps without a number): both graphs go, the
    // window hides, and the failure is reported.
    bool _buildFailed(int step);
    // The capture half of the build, up to the frame wait; false after reporting.
    bool _buildCapture();
    // The playback filters added and connected, the renderer set up and its video window taken;
    // 0 or the failed step.
    int _buildPlayback();
    // The holder and a window of our own, made on first need and again when a former parent
    // took the last one along.
    void _ensureWindow();
    // No window yet, or the windows are the calling thread's.
    bool _windowsHere();
    // Our window into `parent`, with its font.
    void _moveUnder(HWND parent);
    void _showFrame();
    void _hideFrame();
    void _readSettings();
    void _resetElements();

    bool _built = false;
    vcore::iniFile _dvIni;
    vcore::iniFile _videoIni;
    vwin::com_fg _capture;
    vwin::com_filter _source;
    vwin::com_filter _splitter;
    dvRecFilter* _recFilter; // one reference, for the front end's life
    vwin::com_fg _playback;
    dvPlayFilter* _playFilter; // one reference, for the front end's life
    vwin::com_filter _decoder;
    vwin::com_filter _renderer;
    dvVideoWindow _videoWindow;
    vwin::vWidget _holder;
    vcore::str _recFile{u"temp.dv"};
    vcore::str _playFile{u"temp.dv"};
    // Where the default record file was placed, so unload knows it for the default recording.
    vcore::str _placedFile;
    int _input = 0;
    int _playDelay = 100;
    int _logging = 1;
    int _control = 1;
    int _videoFilter = -1;
    bool _deinterlace = false;
    uint32_t _maxPlayFrames = 50;
    uint32_t _maxRecFrames = 50;
    vcore::semaphore _recInfoLock{1};
    int64_t _in[elementCount];
    int64_t _out[elementCount];
    vcore::file _log;
    int _logDepth = 0;
    uint32_t _latency = 0;
    uint32_t _stopwatch = 0;
    // Our window was made once: when it is missing again, a former parent took it along.
    bool _windowMade = false;
    // The thread that joined COM for the front end, which leaves it again at the end.
    DWORD _comThread = 0;
};

// The library's front end (fenrow_dv.so): null until the first dvReplay_ call that needs it,
// and again once the library is unloading.
extern V_EXPORT dvFrontEnd* dvFE;

} // namespace vvideo
