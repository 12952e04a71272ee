// The player's transport: sequences once or in a loop, pause and resume, speed and direction,
// and single-frame steps.
#include "strelka/CFfmpegFile.h"

#include "strelka/CLogHandler.h"

#include <cmath>
#include <memory>

int CFfmpegFile::playFilePlaySequence(uint64_t start, uint64_t stop, bool loop)
{
    log(m_logHandler, 20,
        "CFfmpegFile::playFilePlaySequence(start=%llu, stop=%llu, loop=%s) called",
        static_cast<unsigned long long>(start), static_cast<unsigned long long>(stop),
        loop ? "true" : "false");
    m_paused = true;

    int result = RtspLib::RET_BAD_SEQUENCE;
    if (start != 0 && stop > start) {
        // The old loop's stop must not trim the new sequence's pictures while it is set up.
        m_loop = false;
        m_sequenceStart = start;
        m_sequenceStop = stop;
        m_currentFrame = start;
        result = playFileSeek(m_speed < 0 ? stop : start,
                              SEEK_CLEAR | SEEK_TRIM | SEEK_TIMING);
        if (result != RtspLib::RET_OK) {
            clearSequence();
        } else {
            m_loop = loop;
            // A loop never shows what lies past its stop; queued, it would only fill the
            // read-ahead.
            if (loop)
                removePicturesAbove(stop);
            // A pause deleted the timer; a timing that did not change would not start it again.
            startTimerIfStopped();
            m_paused = false;
        }
    }

    sendStatus(m_paused ? RtspLib::STATUS_PAUSED : RtspLib::STATUS_PLAYING);
    log(m_logHandler, 20, "CFfmpegFile::playFilePlaySequence() finished");
    return result;
}

int CFfmpegFile::playFilePause()
{
    log(m_logHandler, 30, "CFfmpegFile::playFilePause() called");
    m_paused = true;
    deleteTimer();
    sendStatus(RtspLib::STATUS_PAUSED);
    log(m_logHandler, 30, "CFfmpegFile::playFilePause() finished");
    return RtspLib::RET_OK;
}

int CFfmpegFile::playFileResume()
{
    log(m_logHandler, 30, "CFfmpegFile::playFileResume() called");
    int result = RtspLib::RET_NOT_PAUSED;
    if (m_paused) {
        m_paused = false;
        checkTiming(true);
        restartTimer(m_PicturePublisherPeriod);
        sendStatus(RtspLib::STATUS_PLAYING);
        result = RtspLib::RET_OK;
    }
    log(m_logHandler, 30, "CFfmpegFile::playFileResume() finished");
    return result;
}

int CFfmpegFile::playFileSpeed(double speed)
{
    log(m_logHandler, 30, "\n#\n#\nCFfmpegFile::playFileSpeed(%f) called", speed);
    // Below a hundredth the speed counts as a standstill, and so does a speed that is not a
    // number at all.
    if (!(std::fabs(speed) * 100 >= 1.0)) {
        m_paused = true;
        m_speed = 0.0;
    } else {
        const double before = m_speed;
        const bool backwards = speed < 0 && before > 0;
        const bool forwards = speed > 0 && before < 0;
        if (backwards || forwards) {
            // The read thread is stopped before the queue is rebuilt, so it never decodes into
            // a queue that is being rebuilt.
            const unsigned reseek = backwards ? SEEK_CLEAR | SEEK_TIMING
                                              : SEEK_CLEAR | SEEK_TRIM | SEEK_TIMING;
            if (m_paused) {
                m_speed = speed;
                stopReadThread();
                cleanupDecodedPictures();
                playFileSeek(m_currentFrame, reseek);
                startReadThread();
            } else {
                m_paused = true;
                m_publisherEnabled = false;
                if (stopReadThread()) {
                    m_speed = speed;
                    if (backwards) {
                        cleanupDecodedPictures();
                        playFileSeek(m_currentFrame, reseek);
                        // Backwards the loop shows the current frame first, then the ones
                        // before it down to the start.
                        removePicturesAbove(m_currentFrame);
                        removePicturesBelow(m_sequenceStart);
                        checkTiming(true);
                    } else {
                        checkTiming(true);
                        playFileSeek(m_currentFrame, reseek);
                    }
                    startReadThread();
                    m_publisherEnabled = true;
                    m_paused = false;
                }
            }
        }
        m_speed = speed;
        checkTiming(true);
    }

    sendStatus(m_paused ? RtspLib::STATUS_PAUSED : RtspLib::STATUS_PLAYING);
    log(m_logHandler, 30, "CFfmpegFile::playFileSpeed() finished\n#\n#\n");
    return RtspLib::RET_OK;
}

int CFfmpegFile::playFileNextPicture()
{
    log(m_logHandler, 30, "CFfmpegFile::playFileNextPicture() called");
    bool callback;
    {
        std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
        callback = m_cbFrame != nullptr;
    }
    // A seek decodes only up to its picture: the rest of its group is decoded as the steps
    // reach it.
    if (callback && m_paused)
        decodeOwed([this] { return nextIsQueued(); });
    bool available;
    {
        std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
        available = !m_pictures.empty() && m_cbFrame;
    }
    int result = RtspLib::RET_OK;
    if (!m_paused) {
        log(m_logHandler, 0, "Not in single frame mode");
        result = RtspLib::RET_NOT_SINGLE_FRAME;
    } else if (!available) {
        log(m_logHandler, 10, "No pic available!");
        result = RtspLib::RET_NO_PICTURE;
    } else if (m_loop) {
        nextInLoop();
    } else {
        std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
        // The picture a seek or a step back showed stays queued; the next one comes after it.
        auto lowest = m_pictures.begin();
        if (lowest != m_pictures.end() && lowest->first.frameNumber == m_lastShownFrame &&
            lowest->first.field == 0)
            lowest = m_pictures.erase(lowest);
        if (lowest == m_pictures.end()) {
            log(m_logHandler, 10, "No pic available!");
            result = RtspLib::RET_NO_PICTURE;
        } else {
            deliverQueued(*lowest->second);
            m_lastShownFrame = lowest->first.frameNumber;
            m_pictures.erase(lowest);
        }
    }
    log(m_logHandler, 30, "CFfmpegFile::playFileNextPicture() finished");
    return result;
}

bool CFfmpegFile::nextIsQueued()
{
    std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
    if (m_loop) {
        // Past the stop a step goes back to the start, which it seeks.
        const uint64_t next = m_currentFrame + 1;
        return next > m_sequenceStop || isQueued(next) || m_highestOut >= next;
    }
    // The picture a seek or a step showed stays queued; the next one is any other.
    auto it = m_pictures.begin();
    if (it != m_pictures.end() && it->first.frameNumber == m_lastShownFrame && it->first.field == 0)
        ++it;
    return it != m_pictures.end();
}

void CFfmpegFile::nextInLoop()
{
    uint64_t current = m_currentFrame + 1;
    if (current > m_sequenceStop) {
        current = m_sequenceStart;
        m_currentFrame = current;
        playFileSeek(current, SEEK_CLEAR | SEEK_TRIM | SEEK_TIMING);
    }
    m_currentFrame = current;

    std::unique_ptr<CPictureRecord> picture;
    {
        std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
        const auto it = m_pictures.lower_bound(CPictureKey{current, 0});
        if (it != m_pictures.end() && it->first.frameNumber == current)
            picture = takePicture(it);
    }
    if (picture) {
        if (deliverCopy(*picture) == Delivery::NoCopy) {
            log(m_logHandler, 0, "picData pointer is zero!");
            log(m_logHandler, 30, "No Picture available!");
        }
        return;
    }
    log(m_logHandler, 20, "Picture not yet available (next)! -> %d -> we will seek",
        static_cast<int>(current));
    // Beyond the read-ahead the frame is decoded on the spot, as a step back does; a step that
    // showed nothing would still answer success.
    if (playFileSeek(current, SEEK_SHOW | SEEK_CLEAR | SEEK_TRIM | SEEK_TIMING) !=
        RtspLib::RET_OK)
        log(m_logHandler, 30, "No Picture available!");
}

int CFfmpegFile::playFilePreviousPicture()
{
    log(m_logHandler, 30, "CFfmpegFile::playFilePreviousPicture() called");
    const unsigned stepBack = SEEK_SHOW | SEEK_CLEAR | SEEK_TRIM | SEEK_TIMING;
    int result = RtspLib::RET_OK;
    if (!m_paused) {
        log(m_logHandler, 0, "Not in single frame mode");
        result = RtspLib::RET_NOT_SINGLE_FRAME;
    } else if (m_loop) {
        const uint64_t current = m_currentFrame;
        const uint64_t previous =
            current == 0 || current - 1 < m_sequenceStart ? m_sequenceStop.load() : current - 1;
        m_currentFrame = previous;
        bool shown = false;
        {
            std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
            const auto it = m_pictures.lower_bound(CPictureKey{previous, 0});
            if (it != m_pictures.end() && it->first.frameNumber == previous) {
                deliverQueued(*it->second);
                m_lastShownFrame = previous;
                shown = true;
            }
        }
        if (!shown)
            playFileSeek(previous, stepBack);
    } else if (m_lastShownFrame > 1) {
        result = playFileSeek(m_lastShownFrame - 1, stepBack);
    }
    log(m_logHandler, 30, "CFfmpegFile::playFilePreviousPicture() finished");
    return result;
}
