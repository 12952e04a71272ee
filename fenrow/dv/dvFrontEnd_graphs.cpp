// The capture and playback graphs: the build, the file-only start and the teardown.

#include "fenrow/dv/dvFrontEnd.h"

#include "fenrow/dv/dvMediaType.h"
#include "fenrow/dv/dvPlayFilter.h"
#include "fenrow/dv/dvRecFilter.h"
#include "platform/com/guid.h"
#include "platform/dshow/video.h"
#include "platform/sys/debugLog.h"
#include "platform/sys/kernel.h"

#include <cstdio>

namespace vvideo {

namespace {

// The Video Mixing Renderer 9 and its deinterlacing, named by their identifiers' texts.
constexpr const char16_t* kMixingRenderer9 = u"{51B4ABF3-748F-4E3B-A276-C828330E926A}";
constexpr const char16_t* kDeinterlaceControl9 = u"{a215fb8d-13c2-4f7f-993c-003d6271a459}";
// Passed instead of a stream number, so that one call covers all the renderer's streams.
constexpr DWORD kAllStreams = 0xFFFFFFFF;
// The frame wait: every 50 ms, for at most 5000 ms.
constexpr DWORD kFramePoll = 50;
constexpr int kFramePolls = 100;
// A file replay without a camera keeps more frames ahead.
constexpr uint32_t kPlayinitFrames = 250;

// Answers a reference the caller must release. Null stands for a null renderer, an identifier text
// that does not parse, or a renderer without this interface, so callers need only the one test.
IVMRDeinterlaceControl9* deinterlaceControl(IBaseFilter* renderer)
{
    IID iid{};
    void* control = nullptr;
    if (!renderer || FAILED(IIDFromString(kDeinterlaceControl9, &iid)) ||
        FAILED(renderer->QueryInterface(iid, &control)))
        return nullptr;
    return static_cast<IVMRDeinterlaceControl9*>(control);
}

} // namespace

// Capture is built first, because playback takes its store and media type from the capture sink.
// showWindow and init call each other: showWindow builds when nothing is started, and by the time
// init calls it back the capture graph exists, so the second call only shows the video.
bool dvFrontEnd::init(HWND parent, bool)
{
    if (started())
        return showWindow(parent);
    log("init", true);
    logBegin();
    initRecord();
    if (!_buildCapture())
        return false;
    // 0 means success here, anything else is the number of the failed step. The log level raised
    // above is lowered once on each way out: here at the end, or by _buildFailed.
    if (const int failed = _buildPlayback())
        return _buildFailed(failed);
    // Before the playback runs, so the video window already has its owner and child style when the
    // first picture arrives.
    showWindow(parent);
    _playback.run(0.0);
    logEnd();
    _built = true;
    return true;
}

// A failure is reported here through _buildFailed, so init only passes the false on. Step 0 marks
// the two failures that write their own log line: no source and no frames.
bool dvFrontEnd::_buildCapture()
{
    if (!_capture.init(true))
        return _buildFailed(1);
    _capture.registerFG();
    if (!_splitter.create(CLSID_DVSplitter))
        return _buildFailed(2);
    vcore::str source;
    // The camera is looked up by the setting's number: an _input of 0 asks for "input0".
    source.sprintf(u"input%d", _input);
    if (!_capture.addSource(source, _source, u"dvSource")) {
        log("init result: no video source!", false);
        return _buildFailed(0);
    }
    if (!_capture.add(_splitter, u"dvSplitter"))
        return _buildFailed(3);
    if (!_capture.add(_recFilter, u"dvRecFilter"))
        return _buildFailed(4);
    // The graph connects the camera through the splitter already in it to the capture sink.
    _capture.renderPin(_source, u"");
    // Ahead of the run, since frames reach the sink on a streaming thread as soon as the graph is
    // running.
    if (!_recFilter->init(_maxRecFrames))
        return _buildFailed(7);
    _capture.run(0.0);

    // Polled, so the build goes on within about 50 ms of the first frame.
    uint32_t frames = 0;
    int waited = 0;
    // Each round sleeps before it counts, so the shortest wait is 50 ms. A first frame at 120 ms
    // is seen in the third round and logged as 150 msec: the figure adds up the sleeps and is no
    // measured time.
    for (int i = 0; i < kFramePolls && frames == 0; ++i) {
        Sleep(kFramePoll);
        waited += static_cast<int>(kFramePoll);
        frames += _recFilter->frameCount();
    }
    char line[80];
    std::snprintf(line, sizeof line, "init result: %d frames captured at %d msec", static_cast<int>(frames), waited);
    log(line, false);
    // A camera that did not connect and one that delivers nothing both end up here, after the full
    // 5000 ms.
    if (frames == 0)
        return _buildFailed(0);
    return true;
}

// Needs a capture that has delivered a frame. It only answers the failed step, 8 to 17, and leaves
// the teardown to init.
int dvFrontEnd::_buildPlayback()
{
    if (!_playback.init(true))
        return 8;
    _playback.registerFG();
    dvMediaType type;
    _recFilter->getMediaType(type);
    if (!_playFilter->init(_recFilter->store(), type))
        return 9;
    if (!_decoder.create(CLSID_DVVideoCodec))
        return 10;
    if (!_initVideoWindow())
        return 11;
    if (!_playback.add(_playFilter, u"dvPlayFilter"))
        return 12;
    if (!_playback.add(_decoder, u"dvDecode"))
        return 13;
    if (!_playback.add(_renderer, u"dvWindow"))
        return 14;
    if (!_playback.connect(_playFilter, u"Output", _decoder, u"XForm In", nullptr))
        return 15;
    // The input pin's name depends on the renderer _initVideoWindow chose: the mixing renderer has
    // "VMR Input0", the plain one "Input". When the first name fails, the second is tried, and
    // only both failing is step 16.
    if (!_playback.connect(_decoder, u"XForm Out", _renderer, u"VMR Input0", nullptr) &&
        !_playback.connect(_decoder, u"XForm Out", _renderer, u"Input", nullptr))
        return 16;
    // The result is not tested: false is also the normal answer when deinterlacing is off.
    _configureVideoWindow();
    if (_videoFilter == 1) {
        if (IVMRDeinterlaceControl9* control = deinterlaceControl(_renderer)) {
            log("fenrow deinterlacing VideoRenderer9 on init", true);
            GUID none = GUID_NULL;
            control->SetDeinterlaceMode(kAllStreams, &none);
            control->Release();
        }
    }
    if (!_videoWindow.ref(static_cast<IBaseFilter*>(_renderer)))
        return 17;
    return 0;
}

// Always answers false, so a caller can return it directly. It also lowers the log level init
// raised: itself for step 0, through onError for the others, never both.
bool dvFrontEnd::_buildFailed(int step)
{
    // Both graphs go, released: the camera is free again and the next build starts anew.
    if (_capture.initialized())
        _capture.stop();
    _capture.done(false);
    // Playback needs no stop first: init runs it only after the last step that can fail.
    _playback.done(false);
    _hideFrame();
    if (step == 0) {
        done();
        logEnd();
        return false;
    }
    vcore::str text;
    text.sprintf(u"no video - init - %d", step);
    return onError(text);
}

// The frames come from the file through the playback source, so neither splitter nor capture sink
// takes part. A running front end is torn down first, because both graphs are built anew.
bool dvFrontEnd::playinit(HWND parent, int from, int to, const char* file)
{
    if (started())
        done();
    // Raised like the build's, so the failure's report lowers it back to where it was.
    logBegin();
    const vcore::str name(file ? file : "");
    // The chain stops at the first step that fails, so the order counts: the filters must exist
    // before they are added, and be added before they are connected. The capture graph stays empty
    // but is still made, because started() looks at it; without it showWindow would begin a camera
    // build.
    const bool ready =
        _capture.init(true) && _playback.init(true) &&
        _playFilter->playinit(static_cast<uint64_t>(static_cast<int64_t>(from)),
                              static_cast<uint64_t>(static_cast<int64_t>(to)), name, 1.0, _playDelay,
                              kPlayinitFrames) &&
        _decoder.create(CLSID_DVVideoCodec) && _initVideoWindow() && _playback.add(_playFilter, u"dvPlayFilter") &&
        _playback.add(_decoder, u"dvDecode") && _playback.add(_renderer, u"dvWindow") &&
        _playback.connect(_playFilter, u"Output", _decoder, u"XForm In", nullptr) &&
        (_playback.connect(_decoder, u"XForm Out", _renderer, u"VMR Input0", nullptr) ||
         _playback.connect(_decoder, u"XForm Out", _renderer, u"Input", nullptr));
    if (ready)
        _configureVideoWindow();
    if (!ready || !_videoWindow.ref(static_cast<IBaseFilter*>(_renderer))) {
        _capture.done(false);
        _playback.done(false);
        return onError(u"no video - playinit");
    }
    showWindow(parent);
    _playback.run(0.0);
    _built = true;
    logEnd();
    return true;
}

// Expects the caller to have raised the log level once, and lowers it after the teardown. A null
// text only leaves out the debug message.
bool dvFrontEnd::onError(const char16_t* text)
{
    log("error", true);
    if (text) {
        vcore::str copy(text);
        platform::debugLog("dv", "%s", copy.getStr());
    }
    done();
    logEnd();
    return false;
}

// Also runs after a build that stopped halfway, which is why the graphs are tested before they are
// stopped. Afterwards the next showWindow can build again.
void dvFrontEnd::done()
{
    log("done", false);
    logBegin();
    // Stopped first: no streaming thread calls into a filter while it ends.
    if (_capture.initialized())
        _capture.stop();
    if (_playback.initialized())
        _playback.stop();
    if (_built) {
        _capture.unregisterFG();
        _playback.unregisterFG();
    }
    // These two are shut down but not released: the front end keeps its reference for life, and
    // the next build uses the same objects. The filters closed below are created anew.
    _playFilter->done();
    _recFilter->done();
    _splitter.close();
    _source.close();
    _decoder.close();
    _renderer.close();
    _videoWindow.close();
    _capture.done(false);
    _playback.done(false);
    _built = false;
    // The window is only hidden, not destroyed, so a later show can use it again.
    _hideFrame();
    logEnd();
}

// The choice follows _deinterlace: only the mixing renderer offers the control that
// _configureVideoWindow asks for. This only creates the filter; the caller adds it to the graph.
bool dvFrontEnd::_initVideoWindow()
{
    if (_deinterlace) {
        if (!_renderer.createS(kMixingRenderer9))
            return false;
        log("fenrow created Mixing renderer 9", true);
        return true;
    }
    if (!_renderer.create(CLSID_VideoRenderer))
        return false;
    log("fenrow created VideoRenderer", true);
    return true;
}

// False when deinterlacing is off, when the renderer lacks the control, or when it refuses the
// preference. The build goes on in each case.
bool dvFrontEnd::_configureVideoWindow()
{
    if (!_deinterlace)
        return false;
    IVMRDeinterlaceControl9* control = deinterlaceControl(_renderer);
    if (!control)
        return false;
    log("fenrow deinterlace VideoRenderer9", true);
    const HRESULT hr = control->SetDeinterlacePrefs(DeinterlacePref9_BOB);
    control->Release();
    return SUCCEEDED(hr);
}

} // namespace vvideo
