#include "replay/plugin/hexley/Hexley.h"

#include "framework/core/file.h"
#include "replay/plugin/hexley/tickClock.h"
#include "strelka/rtspUrl.h"
#include "platform/sys/kernel.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace RtspLib;

namespace {

// A popup with a device context of its own; with a parent it is that parent's child.
constexpr uint32_t kWindowFlags = 0x20100000;
// A start turned away while the library finished the last one is made again after this long.
constexpr DWORD kBusyRetry = 10;

// Frames per second from `frames` counted over `ms` milliseconds, rounded; nothing without time.
bool measuredRate(int64_t frames, uint32_t ms, double& rate)
{
    const double seconds = ms / 1000.0;
    if (!(seconds > 0))
        return false;
    rate = std::floor(static_cast<double>(frames) / seconds + 0.5);
    return true;
}

} // namespace

Hexley::Hexley(HWND parent)
    : vwin::vWidget(u"" HEXLEY_NAME, kWindowFlags, parent), m_lib(std::make_unique<CZuzozizOubeLib>()),
      m_settings(u"rtsp.ini")
{
    openLog(u"" HEXLEY_NAME);
    setLogLevel(m_settings.get(u"rtsp.loglevel", vcore::var(20)).getI());
    startWriter();

    if (m_settings.defined(u"rtsp.file"))
        m_fixedFile = m_settings.getS(u"rtsp.file");

    if (m_settings.defined(u"rtsp.fps")) {
        const double fps = m_settings.get(u"rtsp.fps").getF();
        if (fps > 0)
            setFPS(fps);
    }

    // The library's lines of the start come as they happen: a stream's first picture may come
    // at once, and its line is what tells the log that the camera's pictures arrive.
    m_lib->setLogCallback(&pluginLog::onLog, static_cast<pluginLog*>(this));

    if constexpr (hexleyGeneration::waitsForCamera) {
        // One line in the log for each key tried: the URL and the handle it gave (0 while the
        // camera has not answered), written together once the start is over, so the library's
        // lines of the start never come between them. The host's window waits for all of them
        // together no longer than the start's bound.
        const uint64_t deadline = GetTickCount64() + hexleyGeneration::startWait;
        bool pending = false;
        for (int n = 1; n <= hexleyGeneration::streamKeys && !m_streamId && !pending; ++n) {
            vcore::str key;
            key.sprintf(u"rtsp.stream%d", n);
            m_url = m_settings.getS(key);
            if (m_url.len())
                pending = !startAndAwait(deadline);
            char handle[32];
            std::snprintf(handle, sizeof handle, " handle=%08x\r\n", static_cast<uint32_t>(m_streamId.load()));
            writeDirect((rtspUrl::masked(m_url.getStr()) + handle).c_str());
        }
        if (pending)
            logNoAnswer();
        m_streaming = m_streamId != 0 || pending;
        // An instance whose cameras all refused is not kept: it shows nothing.
        if (!m_streaming)
            return;
    } else {
        m_url = m_settings.getS(u"rtsp.stream1");
        // The URL goes into the log as the library logs it: never with its password.
        writeDirect(rtspUrl::masked(m_url.getStr()).c_str());
        // Set before the start, so that what the start reports wins.
        m_streaming = true;
        startStream();
    }

    if (parent) {
        RECT r{};
        GetClientRect(parent, &r);
        m_videoX = 0;
        m_videoY = 0;
        m_videoWidth = r.right - r.left;
        m_videoHeight = r.bottom - r.top;
        setGeometry(0, 0, m_videoWidth, m_videoHeight);
    }

    // The paint covers the whole window.
    setEraseMode(0);
    show();
}

Hexley::~Hexley()
{
    const uint64_t id = m_streamId.exchange(0);
    if (id)
        m_lib->streamingStop(id);
    m_streaming = false;
    // Every stream, the player and a pending start end here, and with them every callback:
    // only then may what the callbacks touch go.
    m_lib.reset();
    closeLog();
    vwin::vWidget::destroy();
}

void Hexley::startStream()
{
    // An asynchronous start answers 0 and reports the id, perhaps before this call returns. A
    // camera may take its time; no caller's thread waits for it here.
    {
        std::lock_guard<std::mutex> guard(m_startLock);
        m_starting = true;
        m_refused = false;
    }
    const uint64_t id = m_lib->streamingStart(m_url.getStr(), &Hexley::onLiveFrame, this, false, true,
                                              &Hexley::onStatus, this);
    if (id)
        m_streamId = id;
}

bool Hexley::startAndAwait(uint64_t deadline)
{
    for (;;) {
        startStream();
        if (!awaitStart(deadline))
            return false;
        // The library takes one start at a time, and the last one's end still held it for a
        // moment: this one was turned away unheard, and is made again.
        if (!m_refused || GetTickCount64() >= deadline)
            return true;
        Sleep(kBusyRetry);
    }
}

bool Hexley::awaitStart(uint64_t deadline)
{
    std::unique_lock<std::mutex> guard(m_startLock);
    while (m_starting) {
        const uint64_t now = GetTickCount64();
        if (now >= deadline)
            return false;
        m_started.wait_for(guard, std::chrono::milliseconds(std::min<uint64_t>(deadline - now, 50)));
    }
    return true;
}

void Hexley::restartStream()
{
    // A start that fails leaves the picture frozen; the next way back to live tries again. One
    // that is still going on is left to finish.
    if (!hexleyGeneration::replayStopsLive || m_streamId || m_starting)
        return;
    // The camera usually answers at once, and what follows (a recording) needs the stream; one
    // that does not answer holds the window no longer than the start's wait.
    if (!startAndAwait(GetTickCount64() + hexleyGeneration::startWait))
        logNoAnswer();
}

void Hexley::awaitStartBriefly()
{
    if (!awaitStart(GetTickCount64() + hexleyGeneration::startWait))
        logNoAnswer();
}

void Hexley::logNoAnswer()
{
    logFormat(u"" HEXLEY_NAME ": no answer from %S within %d ms; the stream starts when the camera answers",
              rtspUrl::masked(m_url.getStr()).c_str(), hexleyGeneration::startWait);
}

void Hexley::onStatus(void* user, _eSTATUS_MSG message, _uStatusVal* value)
{
    auto* self = static_cast<Hexley*>(user);
    if (!self)
        return;
    if (message == STATUS_STARTED || message == STATUS_REFUSED) {
        const uint64_t id = value ? value->streamId : 0;
        self->m_streamId = id;
        self->m_streaming = id != 0;
        {
            std::lock_guard<std::mutex> guard(self->m_startLock);
            self->m_starting = false;
            self->m_refused = message == STATUS_REFUSED;
        }
        self->m_started.notify_all();
        return;
    }
    if (self->logLevel() > 0) {
        int32_t first = -1;
        if (value)
            std::memcpy(&first, value, sizeof first);
        self->logFormat(u" --- rtsp-lib --- STATUS: status=%d val=%d", static_cast<int>(message), first);
    }
    if (static_cast<int>(message) == 0)
        self->postUserEvent(13, 0, 0);
}

bool Hexley::userEvent(int n, WPARAM, LPARAM)
{
    return hexleyGeneration::first && n == 13;
}

bool Hexley::record(const vcore::str& file)
{
    m_currentFile = m_fixedFile.len() ? m_fixedFile : file;
    m_paused = false;
    vcore::str index;
    if (m_currentFile.endsWith(u".h264")) {
        index = vcore::str(m_currentFile.left(static_cast<uint32_t>(m_currentFile.findRChar(u'.'))));
        index += u".idx";
    } else {
        index = m_currentFile + u".idx";
        m_currentFile += u".h264";
    }

    // A camera still connecting gets a moment more: a recording needs its stream.
    if (hexleyGeneration::waitsForCamera && !m_streamId && m_starting)
        awaitStartBriefly();
    int rc = RET_NO_STREAM;
    const uint64_t id = m_streamId;
    // An earlier recording of the name goes only when a new one is about to take its place:
    // without a stream it stays.
    if (id) {
        for (const vcore::str* name : {&m_currentFile, &index}) {
            if (!vcore::file::exist(*name))
                continue;
            const bool removed = vcore::file::remove(*name, false);
            logFormat(u"remove existing file=%s -> %s", name->getWCStr(), removed ? u"removed" : u"failed");
        }
        rc = m_lib->recordingStart(id, m_currentFile.getStr());
    }
    logFormat(u"" HEXLEY_NAME "::record()=%d file=%s", rc, m_currentFile.getWCStr());
    if (rc != RET_OK)
        return false;
    m_recording = true;
    if (hexleyGeneration::measuresRecordings)
        m_recordStart = tickClock::ticks();
    return true;
}

bool Hexley::stopRecord()
{
    if (!m_recording)
        return true;
    // A recording runs on through a replay: its length is how far the live stream got, whatever
    // picture is shown.
    m_length = m_liveFrame;
    double rate = 0;
    if (hexleyGeneration::measuresRecordings && measuredRate(m_length, tickClock::ticks() - m_recordStart, rate))
        m_frameRate = rate;
    const uint64_t id = m_streamId;
    const int rc = id ? m_lib->recordingStop(id) : -1;
    logFormat(u"" HEXLEY_NAME "::stopRecord()=%d fps=%.1f frames=%d", rc, m_frameRate, static_cast<int>(m_length));
    m_recording = false;
    if (hexleyGeneration::stopRecordShowsLive) {
        m_replaying = false;
        m_paused = false;
    }
    return true;
}

bool Hexley::setFPS(double v)
{
    // Hexley's measured rate is above 1 and is never replaced by a hint; Halsted measures nothing
    // and takes every hint of at least 24.
    if (v >= 24 && (!hexleyGeneration::measuresRecordings || m_frameRate <= 1)) {
        m_frameRate = v;
        logFormat(u"" HEXLEY_NAME "::setFPS() fps=%.1f", v);
    } else {
        logFormat(u"" HEXLEY_NAME "::setFPS() fps=%.1f ignored", v);
    }
    return true;
}

bool Hexley::resync(bool always)
{
    const int action = always ? 1 : m_settings.get(u"rtsp.resync", vcore::var(1)).getI();
    logFormat(u"" HEXLEY_NAME "::resync() = %d", action);
    m_replaying = false;
    m_paused = false;
    m_recording = false;
    m_control = true;
    m_currentFrame = -1;
    m_liveFrame = -1;
    m_length = -1;
    m_speed = 1.0;
    m_zoom = 1.0;
    m_panX = 0.5;
    m_panY = 0.5;
    if (action == 1) {
        m_lib->playFileStop();
        const uint64_t id = m_streamId.exchange(0);
        if (id)
            m_lib->streamingStop(id);
        // Pictures of the old stream still came while it stopped: the position is the new one's.
        m_currentFrame = -1;
        m_liveFrame = -1;
        // The new stream's id comes with its status; Halsted waits a moment for it.
        if (!hexleyGeneration::waitsForCamera)
            startStream();
        else if (!startAndAwait(GetTickCount64() + hexleyGeneration::startWait))
            logNoAnswer();
    }
    return true;
}

double Hexley::conversionRate() const
{
    return m_frameRate > 0 ? m_frameRate : 1.0;
}

double Hexley::getposition() const
{
    return static_cast<double>(m_currentFrame) / (m_frameRate != 0 ? m_frameRate : 1.0);
}

double Hexley::getlength() const
{
    return static_cast<double>(m_length) / (m_frameRate != 0 ? m_frameRate : 1.0);
}
