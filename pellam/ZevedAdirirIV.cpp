/*
 * Turns the host's calls into calls of a plug-in's entry points and, for many of them, reply lines
 * on the host link. The constructor looks the entry points up and then starts the plug-in; a
 * command whose entry point is null returns false or falls back to stop(). The replay, recording,
 * pause and speed state is kept here and follows the calls made, as the plug-in is not asked for
 * it. So pause(), step() and speed() do nothing to the plug-in until a play() has succeeded.
 */
#include "pellam/ZevedAdirirIV.h"

#include "framework/core/netPort.h"
#include "framework/win/vWidget.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The smallest video window a plug-in is started in.
constexpr int kSmallest = 100;

// F is deduced from the member passed in, so the looked-up symbol takes that member's function
// type. A name the file lacks leaves null, which the methods test before they call.
template <typename F> void lookUp(const vcore::lib& library, const char16_t* name, F& entry)
{
    entry = reinterpret_cast<F>(library.symbol(name));
}

} // namespace

ZevedAdirirIV::ZevedAdirirIV(const char16_t* file, vwin::vWidget& video, vnet::netPort& port) : m_port(port)
{
    // Kept loaded: the plug-in's instance outlives the engine.
    if (m_library.open(file, true)) {
        lookUp(m_library, replay::startupName, m_startup);
        lookUp(m_library, replay::cleanupName, m_cleanup);
        lookUp(m_library, replay::recordName, m_record);
        lookUp(m_library, replay::playName, m_play);
        lookUp(m_library, replay::stopName, m_stop);
        lookUp(m_library, replay::speedName, m_speedCall);
        lookUp(m_library, replay::stepName, m_step);
        lookUp(m_library, replay::zoomName, m_zoomCall);
        lookUp(m_library, replay::midpositionName, m_midposition);
        lookUp(m_library, replay::getpositionName, m_getposition);
        lookUp(m_library, replay::resizeName, m_resize);
        lookUp(m_library, replay::stopRecordName, m_stopRecord);
        lookUp(m_library, replay::stopReplayName, m_stopReplay);
    }
    if (!m_startup)
        return;
    // One side below 100 is enough to replace both: 50 x 40 and 90 x 600 each become 320 x 240.
    if (video.width() < kSmallest || video.height() < kSmallest)
        video.resize(320, 240);
    if (!video.isVisible())
        video.show();
    // A negative answer is a refusal and 0 still counts as started, whereas record() and play()
    // take 0 as a failure.
    if (m_startup(video.winId()) < 0) {
        video.setEraseColor(0);
        return;
    }
    // The plug-in's window covers the video window from now on.
    video.setEraseMode(0);
    video.invalidate();
    m_started = true;
}

void ZevedAdirirIV::reply(const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vcore::str line;
    line.sprintfArgs(format, arguments, true);
    va_end(arguments);
    // A line written while the link is down is lost.
    uint32_t done = 0;
    m_port.write(line.getStr(), line.len(), &done);
}

bool ZevedAdirirIV::stop()
{
    if (!m_stop)
        return false;
    m_stop();
    // zoom() raises 0 to 1, so the plug-in is called only if the picture was magnified, but
    // "zooming;1.000" goes out either way, ahead of "stopped".
    zoom(0);
    m_zoom = 1.0;
    m_playing = false;
    m_paused = false;
    // The plug-in goes on recording; only the engine's flag ends.
    m_recording = false;
    reply(u"stopped\n");
    return true;
}

bool ZevedAdirirIV::stopReplay()
{
    // The fallback also clears the recording flag and answers "stopped" instead of "stopplaying".
    if (!m_stopReplay)
        return stop();
    m_stopReplay();
    zoom(0);
    m_zoom = 1.0;
    m_playing = false;
    m_paused = false;
    reply(u"stopplaying\n");
    return true;
}

bool ZevedAdirirIV::stopRecord()
{
    if (!m_stopRecord)
        return stop();
    m_stopRecord();
    m_recording = false;
    reply(u"stopRecording\n");
    return true;
}

bool ZevedAdirirIV::record(const vcore::str& file)
{
    // Runs before the tests below, so the replay ends even if the recording is then refused.
    if (m_playing)
        stop();
    if (!m_record || m_recording)
        return false;
    vcore::str name(file);
    if (m_record(name.getStr()) <= 0)
        return false;
    m_lastRecording = file;
    m_recording = true;
    m_playing = false;
    m_paused = false;
    reply(u"recording;%s\n", file.getWCStr());
    std::printf("recording...");
    std::fflush(stdout);
    return true;
}

bool ZevedAdirirIV::play(const vcore::str& file, double from, double to)
{
    if (m_recording)
        stop();
    vcore::str name(file);
    if (m_play && m_play(name.getStr(), from, to) > 0) {
        m_speed = 1.0;
        m_playing = true;
        m_paused = false;
        reply(u"playing;%s;%.3f;%.3f\n", file.getWCStr(), from, to);
        return true;
    }
    std::printf("play: %.3f -> %.3f\n", from, to);
    std::fflush(stdout);
    return false;
}

bool ZevedAdirirIV::pause()
{
    if (!m_speedCall || !m_playing)
        return false;
    // The speed is kept through a pause: after speed(0.5), the first pause() sends 0 and the
    // second sends 0.5.
    m_paused = !m_paused;
    return m_speedCall(m_paused ? 0.0 : m_speed) > 0;
}

bool ZevedAdirirIV::step(double seconds)
{
    std::printf("step %.2f\n", seconds);
    std::fflush(stdout);
    if (!m_step || !m_playing)
        return false;
    // Set before the call, so the engine counts as paused even when the plug-in refuses the step.
    m_paused = true;
    return m_step(seconds) > 0;
}

bool ZevedAdirirIV::speed(double v)
{
    if (!m_speedCall || !m_playing)
        return false;
    if (v == 0) {
        m_paused = true;
    } else {
        m_speed = v;
        m_paused = false;
    }
    return m_speedCall(m_paused ? 0.0 : m_speed) > 0;
}

bool ZevedAdirirIV::zoom(double z)
{
    if (!m_zoomCall)
        return false;
    // Not a number counts as below 1 too.
    if (!(z >= 1))
        z = 1;
    bool done = false;
    // An unchanged factor is not sent again and gives false, yet it is still answered: zoom(0.5)
    // at 1 replies "zooming;1.000".
    if (z != m_zoom) {
        m_zoom = z;
        done = m_zoomCall(z) > 0;
    }
    reply(u"zooming;%.3f\n", m_zoom);
    return done;
}

bool ZevedAdirirIV::midposition(double x, double y)
{
    if (!m_midposition || !(m_zoom > 1))
        return false;
    const int result = m_midposition(x, y);
    // Sent whatever the plug-in answered; the result goes only to the caller.
    reply(u"midPos;%.3f;%.3f\n", x, y);
    return result > 0;
}

double ZevedAdirirIV::getposition()
{
    double seconds = 0;
    if (m_getposition)
        m_getposition(&seconds);
    return seconds;
}

bool ZevedAdirirIV::resize(int width, int height, int keepAspect)
{
    return m_resize && m_resize(width, height, keepAspect) > 0;
}
