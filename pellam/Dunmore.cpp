#include "pellam/Dunmore.h"

#include "framework/core/str.h"
#include "framework/win/vWidget.h"
#include "platform/sys/kernel.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr double kDefaultRate = 25;

template <typename F>
void lookUp(const vcore::lib& library, const char* name, F& entry)
{
    entry = reinterpret_cast<F>(library.symbol(vcore::str(name)));
}

// A frame number the library's int takes; anything else is no stretch of a recording.
bool inIntRange(double frame)
{
    return frame >= std::numeric_limits<int>::min() && frame <= std::numeric_limits<int>::max();
}

} // namespace

Dunmore::Dunmore(vwin::vWidget& video)
{
    // Kept loaded: the library's capture and windows live on to the end of the process.
    if (!m_library.open(u"fenrow_dv.dll", true))
        return;
    lookUp(m_library, "dvReplay_init", m_init);
    lookUp(m_library, "dvReplay_reinit", m_reinit);
    lookUp(m_library, "dvReplay_setSize", m_setSize);
    lookUp(m_library, "dvReplay_setPos", m_setPos);
    lookUp(m_library, "dvReplay_live", m_live);
    lookUp(m_library, "dvReplay_startRecord", m_startRecord);
    lookUp(m_library, "dvReplay_stopRecord", m_stopRecord);
    lookUp(m_library, "dvReplay_call", m_call);
    lookUp(m_library, "dvReplay_replay", m_replay);
    lookUp(m_library, "dvReplay_seekPosition", m_seekPosition);
    lookUp(m_library, "dvReplay_getTime", m_getTime);
    lookUp(m_library, "dvReplay_getFrame", m_getFrame);
    if (!m_getFrame)
        lookUp(m_library, "dvReplay_playedFrame", m_getFrame);
    lookUp(m_library, "dvReplay_speed", m_currentSpeed);
    lookUp(m_library, "dvReplay_playing", m_playingCall);
    lookUp(m_library, "dvReplay_framesPerSecond", m_framesPerSecond);
    lookUp(m_library, "dvReplay_frameCount", m_frameCount);
    if (!m_init)
        return;
    m_parent = video.winId();
    m_started = m_init(m_parent) != 0;
    if (!m_started)
        return;
    // The library's window covers the video window from now on.
    video.setEraseMode(0);
    video.invalidate();
    m_x = 0;
    m_y = 0;
    if (m_setPos)
        m_setPos(m_x, m_y);
    m_width = video.width();
    m_height = video.height();
    resize(m_width, m_height, 0);
}

void* Dunmore::function(const char* name) const
{
    return m_library.symbol(vcore::str(name));
}

double Dunmore::rate() const
{
    const double rate = m_framesPerSecond ? m_framesPerSecond() : kDefaultRate;
    // A rate of 0 would make every position infinite.
    return rate > 0 ? rate : kDefaultRate;
}

bool Dunmore::playedFrame(int32_t& frame) const
{
    if (!m_getFrame)
        return false;
    // The low 32 bits, signed, kept on purpose: positions stay those of an int.
    frame = static_cast<int32_t>(static_cast<uint32_t>(m_getFrame()));
    return true;
}

bool Dunmore::stop()
{
    if (m_stopRecord)
        m_stopRecord();
    m_recording = false;
    auto live = reinterpret_cast<decltype(&dvReplay_live)>(function("dvReplay_live"));
    return live && live() != 0;
}

bool Dunmore::stopReplay()
{
    auto live = reinterpret_cast<decltype(&dvReplay_live)>(function("dvReplay_live"));
    const bool done = live && live() != 0;
    m_paused = false;
    m_playing = false;
    return done;
}

bool Dunmore::stopRecord()
{
    m_recording = false;
    m_paused = false;
    m_playing = false;
    if (!m_stopRecord)
        return false;
    m_stopRecord();
    return true;
}

bool Dunmore::record(const vcore::str& file)
{
    std::printf("start record: %s\n", vcore::str(file).getStr());
    std::fflush(stdout);
    // The library records into its own record file.
    m_recording = m_startRecord && m_startRecord(nullptr) != 0;
    m_paused = false;
    m_playing = false;
    return m_recording;
}

bool Dunmore::play(const vcore::str&, double from, double to)
{
    const double r = rate();
    const double first = r * from;
    const double last = r * to;
    m_paused = false;
    if (!m_replay || !inIntRange(first) || !inIntRange(last)) {
        m_playing = false;
        return false;
    }
    // The library's play file: the recording.
    m_playing = m_replay(static_cast<int>(first), static_cast<int>(last), nullptr) > 0;
    return m_playing;
}

bool Dunmore::pause()
{
    const double current = m_currentSpeed ? m_currentSpeed() : 0.0;
    if (current == 0) {
        m_paused = false;
        return speed(m_speed);
    }
    m_speed = current;
    m_paused = true;
    return speed(0);
}

bool Dunmore::step(double seconds)
{
    int32_t frame = 0;
    if (!m_seekPosition || !playedFrame(frame) || !std::isfinite(seconds))
        return false;
    const double frames = rate() * seconds;
    if (!(std::fabs(frames) <= std::numeric_limits<int32_t>::max()))
        return false;
    int32_t n = static_cast<int32_t>(frames);
    // At least one frame, in the step's own direction: a short step back goes back.
    if (n == 0)
        n = seconds < 0 ? -1 : 1;
    auto currentSpeed = reinterpret_cast<decltype(&dvReplay_speed)>(function("dvReplay_speed"));
    if (currentSpeed && currentSpeed() != 0) {
        speed(0);
        m_paused = true;
    }
    const int64_t target = static_cast<int64_t>(frame) + n;
    return m_seekPosition(static_cast<uint64_t>(target)) != 0;
}

bool Dunmore::speed(double v)
{
    if (v != 0)
        m_speed = v;
    auto setSpeed = reinterpret_cast<decltype(&dvReplay_setSpeed)>(function("dvReplay_setSpeed"));
    return setSpeed && setSpeed(v) != 0;
}

bool Dunmore::zoom(double)
{
    return false;
}

bool Dunmore::midposition(double, double)
{
    return false;
}

double Dunmore::getposition()
{
    int32_t frame = 0;
    if (!playedFrame(frame))
        return 0.0;
    return frame / rate();
}

bool Dunmore::resize(int width, int height, int)
{
    if (!m_setSize)
        return true;
    // The picture is 4:3 and always covers the area: as wide as the area, or as high.
    int c = height * 4 / 3;
    int d = height;
    if (width >= c) {
        c = width;
        d = width * 3 / 4;
    }
    if (c != m_width || d != m_height) {
        m_width = c;
        m_height = d;
        m_setSize(c, d);
    }
    // Negative where the picture is cropped.
    const int x = (width - c) / 2;
    const int y = (height - d) / 2;
    if (x != m_x || y != m_y) {
        m_x = x;
        m_y = y;
        if (m_setPos)
            m_setPos(x, y);
    }
    return true;
}

bool Dunmore::plugged()
{
    if (!m_frameCount)
        return true;
    // Frames the camera delivered since the previous call: the host asks every 100 ms. A busy
    // machine delays frames by far more than one period, so only a second without any (25 frame
    // periods) counts as a camera unplugged; before its first frame it is not plugged in.
    const uint64_t now = GetTickCount64();
    if (m_frameCount() > 0) {
        m_lastFrame = now;
        m_framesSeen = true;
    }
    return m_framesSeen && now - m_lastFrame <= kSilence;
}
