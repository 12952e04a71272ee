// The publisher half of the live decoder: the frame period from the stream's timing, the timer,
// and the tick that hands one picture per period to the caller.
#include "strelka/CFFMPEG.h"

#include "strelka/CLogHandler.h"

#include <cmath>
#include <vector>

void CFFMPEG::checkTiming(bool force)
{
    const CFrameTiming timing = CFrameTiming::of(m_decoder.context());
    const bool usable = timing.usable();
    const double presentation = m_presentationPeriod;
    // A stream without timing of its own is timed by its presentation times; a publisher
    // without a period yet takes one in any case, so live pictures always come.
    if (!force && timing == m_timing && (usable || presentation == m_timingPeriod) &&
        m_PicturePublisherPeriod != 0)
        return;

    double period = 0.0;
    if (usable) {
        log(m_logHandler, 30,
            "CFFMPEG::checkTiming(%s) called, m_time_base.num=%d, m_c->time_base.num=%d, "
            "m_time_base.den=%d, m_c->time_base.den=%d, m_ticks_per_frame=%d, "
            "m_c->ticks_per_frame=%d",
            force ? "true" : "false", m_timing.num, timing.num, m_timing.den, timing.den,
            m_timing.ticksPerFrame, timing.ticksPerFrame);
        period = timing.period(m_splitFields);
    } else {
        if (!m_toldNoTiming) {
            m_toldNoTiming = true;
            log(m_logHandler, 20,
                "Info: CFFMPEG::checkTiming() -> the stream's parameters carry no timing: "
                "%d pictures a second until its presentation times give the rate",
                static_cast<int>(1000.0 / kDefaultPeriod));
        }
        period = presentation > 0.0 ? presentation : kDefaultPeriod;
        if (m_splitFields)
            period /= 2.0;
    }
    m_timing = timing;
    m_timingPeriod = presentation;

    if (m_speed == 0.0)
        log(m_logHandler, 0, "Error: Just Tharn can divide by zero!");
    else
        period /= std::fabs(m_speed);

    if (period == static_cast<double>(m_PicturePublisherPeriod))
        return;
    const unsigned whole = CFrameTiming::wholePeriod(period);
    // Presentation times jitter: a period they give again in whole milliseconds changes nothing.
    if (!usable && whole == m_PicturePublisherPeriod)
        return;
    m_PicturePublisherPeriod = whole;
    log(m_logHandler, 20, "Info: CFFMPEG::checkTiming() -> m_PicturePublisherPeriod= %d (%f)!",
        static_cast<int>(whole), period);
    restartTimer(whole);
}

void CFFMPEG::restartTimer(unsigned period)
{
    std::lock_guard<std::mutex> guard(m_timerLock);
    if (m_timer) {
        if (!m_clock.deleteTimer(m_timer))
            log(m_logHandler, 0, "Deleting timer queue failed!");
        m_timer = nullptr;
    }
    {
        std::lock_guard<std::mutex> pictures(m_pictureLock);
        m_skipCount = 0;
        m_lastPublication = 0;
    }
    // Once destruction began, no new timer may tick into a dying object.
    if (m_stopping)
        return;
    if (!m_clock.createTimer(&m_timer, &CFFMPEG::publisherTick, this, 0, period)) {
        m_timer = nullptr;
        log(m_logHandler, 0, "Error: Failed to set timer!");
    }
}

void CFFMPEG::cleanupDecodedPictures()
{
    log(m_logHandler, 30, "CFFMPEG::cleanupDecodedPictures() called");
    CPictureQueue dropped;
    std::lock_guard<std::mutex> guard(m_pictureLock);
    m_pictures.swap(dropped);
}

void CFFMPEG::publisherTick(PVOID parameter, BOOLEAN)
{
    static_cast<CFFMPEG*>(parameter)->publish();
}

void CFFMPEG::publish()
{
    if (!m_publisherEnabled || !m_ready)
        return;

    std::unique_lock<std::mutex> guard(m_pictureLock);
    const RtspLib::_cbFrame callback = m_cbFrame;
    void* const user = m_cbFrameUser;
    if (!callback)
        return;

    if (m_pictures.empty()) {
        guard.unlock();
        m_clock.sleepMs(10);
        guard.lock();
        if (m_pictures.empty()) {
            // The queue ran dry: the next tick drops one picture to keep the delay from growing.
            ++m_skipCount;
            guard.unlock();
            log(m_logHandler, 13, "!!! picture map empty !!!");
            return;
        }
    }

    std::vector<uint64_t> discarded;
    std::unique_ptr<CPictureRecord> picture;
    while (!m_pictures.empty()) {
        auto lowest = m_pictures.begin();
        if (m_skipCount <= 0) {
            picture = std::move(lowest->second);
            m_pictures.erase(lowest);
            break;
        }
        discarded.push_back(lowest->first.frameNumber);
        m_pictures.erase(lowest);
        --m_skipCount;
    }
    if (picture && --m_skipCount < 0)
        m_skipCount = 0;
    guard.unlock();
    // The picture left the queue; its copy needs no lock.
    const std::unique_ptr<unsigned char[]> pixels = picture ? picture->copyPixels() : nullptr;

    for (uint64_t number : discarded)
        log(m_logHandler, 12, "### Picture discarded! -> %llu", static_cast<unsigned long long>(number));
    if (!picture || !pixels) {
        log(m_logHandler, 13, "No Picture available!");
        return;
    }

    // A tick that comes k whole periods late drops k - 1 further pictures, so the delay
    // behind the stream stays where the warm-up put it.
    const int64_t now = m_clock.counter();
    guard.lock();
    const int64_t interval =
        picture->frameNumber <= 1 || m_lastPublication == 0 ? 0 : now - m_lastPublication;
    m_lastPublication = now;
    const unsigned period = m_PicturePublisherPeriod;
    int64_t late = period == 0 || m_frequency <= 0
                       ? 0
                       : static_cast<int64_t>(static_cast<double>(interval) /
                                              static_cast<double>(m_frequency) * 1000.0 / period);
    discarded.clear();
    while (late >= 2 && !m_pictures.empty()) {
        discarded.push_back(m_pictures.begin()->first.frameNumber);
        m_pictures.erase(m_pictures.begin());
        --late;
    }
    guard.unlock();
    for (uint64_t number : discarded)
        log(m_logHandler, 12, "### Picture discard! -> %llu", static_cast<unsigned long long>(number));

    callback(user, pixels.get(), picture->width * 4, picture->width, picture->height,
             picture->scanningType, picture->pictureType, picture->frameNumber);
}
