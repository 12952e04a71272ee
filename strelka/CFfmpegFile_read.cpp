// The player's read thread: reads the recording ahead of the publisher and keeps a bounded
// number of decoded pictures queued; in a loop it also finds the next group to decode.
#include "strelka/CFfmpegFile.h"

#include "strelka/CLogHandler.h"

#include <algorithm>
#include <cstddef>

namespace {

// How often the thread looks again while the queue is full or the player paused.
constexpr std::chrono::milliseconds kPollPeriod{10};

} // namespace

void CFfmpegFile::threadReadFile()
{
    m_lastDecodedFrame = 0;
    bool reading = true;
    log(m_logHandler, 20, "CFfmpegFile::threadReadFile() started");

    while (!m_stopReading) {
        bool atEnd;
        uint64_t seen;
        {
            std::lock_guard<std::recursive_mutex> guard(m_decoderLock);
            atEnd = m_chunker.atEnd();
            seen = m_seekGeneration;
        }
        // Nothing follows the end of the recording until a seek moves on; a forward loop
        // takes the end for its stop and goes back to its start.
        if (atEnd && !m_loop) {
            waitForSeek(seen);
            continue;
        }
        if (m_paused || queueFull()) {
            idle();
            continue;
        }
        if (m_loop) {
            const LoopPass pass = loopPass(reading);
            if (pass == LoopPass::Idle)
                idle();
            if (pass != LoopPass::Read)
                continue;
        } else {
            // Outside a loop the thread always reads; a flag a backward loop cleared must not
            // stall playing once.
            reading = true;
        }
        readStep();
    }

    log(m_logHandler, 20, "CFfmpegFile::threadReadFile() finished");
    std::lock_guard<std::mutex> guard(m_wakeLock);
    m_readFinished = true;
    m_wake.notify_all();
}

CFfmpegFile::LoopPass CFfmpegFile::loopPass(bool& reading)
{
    // Under the decoder lock, so no transport call's seek falls between the choice of a target
    // and the seek to it.
    std::lock_guard<std::recursive_mutex> guard(m_decoderLock);
    if (m_paused || !m_loop)
        return LoopPass::NextPass;
    const uint64_t start = m_sequenceStart;
    const uint64_t stop = m_sequenceStop;
    const double speed = m_speed;
    const unsigned loopSeek = SEEK_FORCE | SEEK_TRIM | SEEK_TIMING;
    reading = true;

    // Pictures past the stop never reach the queue in a loop (see takeFrame), so the last one
    // decoded needs no removal here.
    const uint64_t last = m_lastDecodedFrame;
    if (speed > 0) {
        if ((last != 0 && last >= stop) || m_chunker.atEnd()) {
            if (playFileSeek(start, loopSeek) != RtspLib::RET_OK || decodedNothing())
                return LoopPass::Idle;
        }
        return LoopPass::Read;
    }

    if (speed < 0) {
        reading = last < stop;
        uint64_t target = 0;
        {
            std::lock_guard<std::recursive_mutex> pictures(m_pictureLock);
            if (!m_pictures.empty())
                target = m_pictures.begin()->first.frameNumber;
        }
        if (target > 0)
            --target;
        if (target < start) {
            target = stop;
            while (target > start && isQueued(target))
                --target;
        }
        // The pictures from the group's key picture (or the loop's start) up to the target are
        // decoded and queued; those after the target are queued already or shown.
        const uint64_t through = target;
        CIndexEntry entry;
        while (target > start) {
            if (m_indexFile.readEntry(target, entry) != RtspLib::RET_OK ||
                entry.pictureType == RtspLib::PIC_I)
                break;
            --target;
        }
        if (target < start)
            target = start;
        log(m_logHandler, 30, "CFfmpegFile::threadReadFile() -> new seek position = %llu",
            static_cast<unsigned long long>(target));
        if (target != 0 &&
            playFileSeekThrough(target, std::max(target, through), loopSeek) != RtspLib::RET_OK)
            return LoopPass::Idle;
        // A group that decodes to no picture leaves the queue as it was, and reading on from
        // its end would give the next group's pictures its numbers.
        if (decodedNothing())
            return LoopPass::Idle;
        return reading ? LoopPass::Read : LoopPass::NextPass;
    }

    reading = false;
    return LoopPass::Idle;
}

// A loop's seek found its target queued but its group decoded to no picture: the next pass
// would seek to the same group at once, the thread would hold the decoder lock nearly all the
// time and a transport call waiting for it or for the picture lock could starve. The pass
// idles instead.
bool CFfmpegFile::decodedNothing() const
{
    return m_lastDecodedFrame == 0;
}

void CFfmpegFile::readStep()
{
    std::lock_guard<std::recursive_mutex> guard(m_decoderLock);
    // A transport call paused the player and may have rebuilt the queue since the thread
    // looked: nothing may be decoded into it now.
    if (m_chunker.atEnd() || !m_file || m_paused)
        return;
    readChunk();
}

bool CFfmpegFile::readChunk()
{
    // Each chunk is one unit as the sink recorded it, so one decode yields at most one picture
    // and the read-ahead stops where its limit is.
    CRecordingChunker::Chunk chunk;
    const CRecordingChunker::Cut cut = m_chunker.next(chunk);
    if (cut == CRecordingChunker::Cut::End && !m_drained) {
        // The pictures the decoder still holds back for display order come out at the end.
        m_lastDecodedFrame = drainDecoder(true);
        return false;
    }
    if (cut != CRecordingChunker::Cut::Chunk)
        return false;
    m_lastDecodedFrame = decodeChunk(chunk, true);
    return true;
}

bool CFfmpegFile::queueFull() const
{
    return queuedFrames() >= readAheadLimit();
}

uint64_t CFfmpegFile::readAheadLimit() const
{
    uint64_t limit = m_MaxPreDecodedPix;
    const size_t frameBytes = m_frameBytes;
    if (frameBytes > 0) {
        const uint64_t affordable = std::max<uint64_t>(1, m_tuning.readAheadBudget / frameBytes);
        limit = std::min(limit, std::max<uint64_t>(affordable, m_GopLength + 1));
    }
    // A loop never holds more frames than it has; asking for more would make the thread
    // decode the same groups over and over.
    const uint64_t start = m_sequenceStart;
    const uint64_t stop = m_sequenceStop;
    if (m_loop && start > 0 && stop >= start)
        limit = std::min(limit, stop - start + 1);
    return std::max<uint64_t>(limit, 1);
}

void CFfmpegFile::idle()
{
    std::unique_lock<std::mutex> guard(m_wakeLock);
    m_wake.wait_for(guard, kPollPeriod, [this] { return m_stopReading.load(); });
}

void CFfmpegFile::waitForSeek(uint64_t generation)
{
    std::unique_lock<std::mutex> guard(m_wakeLock);
    m_wake.wait(guard,
                [&] { return m_stopReading.load() || m_seekGeneration.load() != generation; });
}

void CFfmpegFile::seekHappened()
{
    std::lock_guard<std::mutex> guard(m_wakeLock);
    ++m_seekGeneration;
    m_wake.notify_all();
}
