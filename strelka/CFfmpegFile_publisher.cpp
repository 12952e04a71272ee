// The player's publisher: the frame period from the stream's timing and the speed, the timer,
// and the tick that hands one picture per period to the caller. Unlike the live publisher it
// drops nothing: a recording has no delay to catch up with.
#include "strelka/CFfmpegFile.h"

#include "strelka/CLogHandler.h"

#include <cmath>
#include <memory>

void CFfmpegFile::checkTiming(bool force)
{
    // The decoder's context changes while the read thread decodes.
    std::lock_guard<std::recursive_mutex> guard(m_decoderLock);
    const CFrameTiming timing = CFrameTiming::of(m_decoder.context());
    const bool usable = timing.usable();
    // A recording whose pictures came out without timing of their own is played at 25 pictures
    // a second; before any came out there is nothing to time.
    if (!usable && m_picturesDecoded == 0)
        return;
    if (!force && timing == m_timing && (usable || m_PicturePublisherPeriod != 0))
        return;

    double period = 0.0;
    int frameRate = 0;
    if (usable) {
        log(m_logHandler, 30,
            "CFfmpegFile::checkTiming(%s) called, m_time_base.num=%d, m_c->time_base.num=%d, "
            "m_time_base.den=%d, m_c->time_base.den=%d, m_ticks_per_frame=%d, "
            "m_c->ticks_per_frame=%d",
            force ? "true" : "false", m_timing.num, timing.num, m_timing.den, timing.den,
            m_timing.ticksPerFrame, timing.ticksPerFrame);
        period = timing.period(m_splitFields);
        frameRate = timing.frameRate();
    } else {
        if (!m_toldNoTiming) {
            m_toldNoTiming = true;
            log(m_logHandler, 20,
                "Info: CFfmpegFile::checkTiming() -> the recording's parameters carry no timing: "
                "%d pictures a second",
                static_cast<int>(1000.0 / kDefaultPeriod));
        }
        period = m_splitFields ? kDefaultPeriod / 2.0 : kDefaultPeriod;
        frameRate = static_cast<int>(1000.0 / kDefaultPeriod);
    }
    m_timing = timing;

    const double speed = m_speed;
    if (speed == 0.0)
        log(m_logHandler, 0, "Error: Just Tharn can divide by zero!");
    else
        period /= std::fabs(speed);

    if (period != static_cast<double>(m_PicturePublisherPeriod)) {
        const unsigned whole = CFrameTiming::wholePeriod(period);
        m_PicturePublisherPeriod = whole;
        log(m_logHandler, 20,
            "Info: CFfmpegFile::checkTiming() -> m_PicturePublisherPeriod= %d (%f)!",
            static_cast<int>(whole), period);
        restartTimer(whole);
    }

    RtspLib::_uStatusVal value;
    value.frameRate = frameRate;
    sendStatus(RtspLib::STATUS_FRAMERATE, &value);
}

void CFfmpegFile::restartTimer(unsigned period)
{
    deleteTimer();
    std::lock_guard<std::mutex> guard(m_timerLock);
    // Once destruction began, no new timer may tick into a dying object; without a period
    // there is nothing to time yet.
    if (m_closing || period == 0 || m_timer)
        return;
    if (!m_clock.createTimer(&m_timer, &CFfmpegFile::publisherTick, this, 0, period)) {
        m_timer = nullptr;
        log(m_logHandler, 0, "Error: Failed to set timer!");
    }
}

void CFfmpegFile::startTimerIfStopped()
{
    {
        std::lock_guard<std::mutex> guard(m_timerLock);
        if (m_timer)
            return;
    }
    restartTimer(m_PicturePublisherPeriod);
}

void CFfmpegFile::deleteTimer()
{
    std::lock_guard<std::mutex> guard(m_timerLock);
    if (m_timer && !m_clock.deleteTimer(m_timer))
        log(m_logHandler, 0, "Deleting timer queue failed!");
    m_timer = nullptr;
}

void CFfmpegFile::publisherTick(PVOID parameter, BOOLEAN)
{
    static_cast<CFfmpegFile*>(parameter)->publish();
}

void CFfmpegFile::publish()
{
    if (!m_publisherEnabled || m_paused)
        return;

    std::unique_ptr<CPictureRecord> picture;
    uint64_t missing = kNoFrame;
    {
        std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
        if (m_pictures.empty() || !m_cbFrame)
            return;
        if (m_loop) {
            const uint64_t current = m_currentFrame;
            auto it = m_pictures.lower_bound(CPictureKey{current, 0});
            const bool queued = it != m_pictures.end() && it->first.frameNumber == current;
            if (queued)
                picture = takePicture(it);
            else
                missing = current;
            // The second field of a frame goes out on the next tick: the loop moves on by
            // whole frames.
            if (!isQueued(current)) {
                const uint64_t start = m_sequenceStart;
                const uint64_t stop = m_sequenceStop;
                const double speed = m_speed;
                if (speed > 0)
                    m_currentFrame = current + 1 > stop ? start : current + 1;
                else if (speed < 0)
                    m_currentFrame = current == 0 || current - 1 < start ? stop : current - 1;
            }
        } else {
            picture = takePicture(m_pictures.begin());
        }
    }

    if (missing != kNoFrame)
        log(m_logHandler, 30, "### Picture not yet available! -> %d", static_cast<int>(missing));
    if (!picture || deliverCopy(*picture) != Delivery::Delivered)
        log(m_logHandler, 30, "No Picture available!");
}
