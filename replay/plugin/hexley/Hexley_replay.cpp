// Replay: the player of the RTSP library on a recording, its range, speed, pause and steps.

#include "replay/plugin/hexley/Hexley.h"

#include "framework/core/file.h"
#include "platform/sys/kernel.h"

#include <cmath>
#include <cstdint>
#include <limits>

using namespace RtspLib;

namespace {

// Truncated toward zero; what lies beyond the range of T becomes its nearest end.
template <typename T>
T truncated(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (v >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// a + b, held at the nearest end of the range where the sum would leave it: a step from far out
// names no frame the player has, and never wraps round to one it has.
int64_t saturatedSum(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

// A frame of the player as the library counts frames; a target before the start stays below
// it, as an invalid frame the player refuses.
uint64_t playerFrame(int64_t frame)
{
    return static_cast<uint64_t>(frame);
}

} // namespace

bool Hexley::play(const vcore::str& file, double from, double to)
{
    if (hexleyGeneration::replayStopsLive && !m_recording) {
        // No live picture arrives while a recording plays. A recording running is made from the
        // live stream: it goes on, and its pictures are only not shown.
        const uint64_t id = m_streamId.exchange(0);
        if (id)
            m_lib->streamingStop(id);
    }
    logFormat(u"" HEXLEY_NAME "::play %.2f,%.2f,fps=%.1f\n", from, to, m_frameRate);
    vcore::str name = m_fixedFile.len() ? m_fixedFile : file;
    if (!name.endsWith(u".h264"))
        name += u".h264";
    // Read for its key only: deinterlacing is left to the library.
    m_settings.get(u"rtsp.deinterlacing", vcore::var(0));
    for (const vcore::str* f : {&m_currentFile, &name}) {
        const bool exists = vcore::file::exist(*f);
        logFormat(u" file %s %s %lldbytes", f->getWCStr(), exists ? u"exists" : u"missed",
                  static_cast<long long>(exists ? vcore::file::getFileSize(*f) : 0));
    }

    int rc = m_lib->playFileOpen(name.getStr(), &Hexley::onFileFrame, this, &Hexley::onStatus, this, false);
    Sleep(50);
    logFormat(u"m_lib.playFileOpen(%s) rc=%d fps=%.1f", name.getWCStr(), rc, m_frameRate);
    if (rc != RET_OK) {
        m_replaying = false;
        return false;
    }

    m_speed = 1.0;
    m_paused = false;
    int64_t frames[2] = {truncated<int>(m_frameRate * from), truncated<int>(m_frameRate * to)};
    for (int64_t& frame : frames) {
        if (frame <= 0)
            frame = 1;
        // The length is known only once a recording of this instance stopped; before that a
        // recording of an earlier instance is played without the clamp.
        else if (m_length > 0 && frame >= m_length)
            frame = m_length - 1;
    }
    rc = m_lib->playFilePlaySequence(playerFrame(frames[0]), playerFrame(frames[1]), true);
    logFormat(u"m_lib.playFilePlaySequence(%.3f=%d,%.3f=%d) fps=%.1f rc=%d", from, static_cast<int>(frames[0]), to,
              static_cast<int>(frames[1]), m_frameRate, rc);
    if (hexleyGeneration::keepsRange) {
        m_rangeFrom = frames[0];
        m_rangeTo = frames[1];
    }
    m_replaying = rc == RET_OK;
    if (rc == RET_NO_PLAYER) {
        // No player holds the recording: a failure, the live picture stays.
        const bool exists = vcore::file::exist(name);
        logFormat(u" file %s exist=%d length=%d", name.getWCStr(), exists ? 1 : 0,
                  static_cast<int>(exists ? vcore::file::getFileSize(name) : 0));
    }
    return m_replaying;
}

void Hexley::showLive()
{
    m_zoom = 1.0;
    m_panX = 0.5;
    m_panY = 0.5;
    m_replaying = false;
    m_paused = false;
    m_rangeFrom = 0;
    m_rangeTo = 0;
}

bool Hexley::stop()
{
    logFormat(u"" HEXLEY_NAME "::stop()");
    m_lib->playFileStop();
    m_speed = 1.0;
    showLive();
    restartStream();
    return true;
}

bool Hexley::live()
{
    logFormat(u"" HEXLEY_NAME "::live()");
    // The player goes on; the hand-over drops its pictures now.
    showLive();
    restartStream();
    return true;
}

bool Hexley::pause()
{
    int rc;
    if (m_paused) {
        rc = m_lib->playFileResume();
        m_paused = false;
        logFormat(u"" HEXLEY_NAME "::pause() m_lib.playFileResume() rc=%d", rc);
    } else {
        rc = m_lib->playFilePause();
        m_paused = true;
        logFormat(u"" HEXLEY_NAME "::pause() m_lib.playFilePause() rc=%d", rc);
    }
    return rc == RET_OK;
}

bool Hexley::speed(double v)
{
    int rc;
    if (v == 0) {
        if (m_paused)
            return true;
        m_paused = true;
        rc = m_lib->playFilePause();
        logFormat(u"" HEXLEY_NAME "::speed(%.3f) - m_lib.playFilePause() rc=%d", v, rc);
        update();
        return rc == RET_OK;
    }
    if (m_paused) {
        rc = m_lib->playFileResume();
        logFormat(u"" HEXLEY_NAME "::speed(%.3f) - m_lib.playFileResume() rc=%d", v, rc);
    }
    m_paused = false;
    m_speed = v;
    rc = m_lib->playFileSpeed(v);
    logFormat(u"" HEXLEY_NAME "::speed(%.3f) - m_lib.playFileSpeed(%.3f) rc=%d", v, v, rc);
    return rc == RET_OK;
}

bool Hexley::step(double seconds)
{
    if (!m_paused) {
        m_paused = true;
        const int rc = m_lib->playFilePause();
        logFormat(u"" HEXLEY_NAME "::step(%.3f) m_lib.playFilePause() rc=%d", seconds, rc);
    }
    const int64_t target = saturatedSum(m_currentFrame, truncated<int64_t>(conversionRate() * seconds));
    const int rc = m_lib->playFileSeek(playerFrame(target));
    logFormat(u"" HEXLEY_NAME "::step(%.3f)=%d", seconds, rc);
    return rc == RET_OK;
}

bool Hexley::setPos(double fraction)
{
    if (!m_paused) {
        m_paused = true;
        m_lib->playFilePause();
    }
    const int64_t target =
        truncated<int64_t>(static_cast<double>(m_rangeFrom) + static_cast<double>(m_rangeTo - m_rangeFrom) * fraction);
    const int rc = m_lib->playFileSeek(playerFrame(target));
    logFormat(u"" HEXLEY_NAME "::setPos(%.3f [%d]) rc=%d", fraction, static_cast<int>(target), rc);
    return rc == RET_OK;
}

bool Hexley::seek(double x)
{
    // Zero and below name no frame: the largest number, which the player refuses.
    const uint64_t frame = x > 0 ? truncated<uint64_t>(x) : std::numeric_limits<uint64_t>::max();
    const int rc = m_lib->playFileSeek(frame);
    logFormat(u"" HEXLEY_NAME "::seek(%.3f) rc=%d", x, rc);
    return rc == RET_OK;
}
