#include "strelka/CFfmpegFile.h"

#include "platform/sys/debugLog.h"
#include "strelka/CLogHandler.h"
#include "strelka/CPictureConverter.h"
#include "strelka/internal/timerResolution.h"
#include "strelka/recordingFileName.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

CFfmpegFile::CFfmpegFile(CLogHandler* logHandler, bool splitFields, CPublisherClock& clock,
                         const Tuning& tuning)
    : m_logHandler(logHandler)
    , m_clock(clock)
    , m_tuning(tuning)
    , m_indexFile(logHandler)
    , m_decoder(logHandler, tuning.readAheadBudget)
    , m_splitFields(splitFields)
{
    log(m_logHandler, 30, "\nCFfmpegFile::CFfmpegFile() called");
    m_timerResolution = timerResolution::begin(m_logHandler, "CFfmpegFile::CFfmpegFile()");
    log(m_logHandler, 30, "CFfmpegFile::CFfmpegFile() finished");
}

CFfmpegFile::~CFfmpegFile()
{
    log(m_logHandler, 30, "CFfmpegFile::~CFfmpegFile() called");
    m_publisherEnabled = false;
    {
        std::lock_guard<std::mutex> guard(m_timerLock);
        // The read thread may still compute a timing; it must not start a timer any more.
        m_closing = true;
    }
    deleteTimer();
    timerResolution::end(m_timerResolution);

    // Nothing may be freed under a thread that still reads: a thread that would not stop in
    // time is waited for all the same. A transport call may have started one on a player
    // whose open failed.
    stopReadThread();
    if (m_readThread.joinable())
        m_readThread.join();
    if (m_file) {
        sendStatus(RtspLib::STATUS_CLOSED);
        std::fclose(m_file);
        m_file = nullptr;
    }

    m_indexFile.close();
    cleanupDecodedPictures();
    m_decoder.close();
    log(m_logHandler, 30, "CFfmpegFile::~CFfmpegFile() finished");
}

void CFfmpegFile::setCallbacks(RtspLib::_cbFrame frameCallback, void* frameUser,
                               RtspLib::_cbStatus statusCallback, void* statusUser)
{
    std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
    m_cbFrame = frameCallback;
    m_cbFrameUser = frameUser;
    m_cbStatus = statusCallback;
    m_cbStatusUser = statusUser;
}

void CFfmpegFile::sendStatus(RtspLib::_eSTATUS_MSG message, RtspLib::_uStatusVal* value)
{
    RtspLib::_cbStatus callback;
    void* user;
    {
        std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
        callback = m_cbStatus;
        user = m_cbStatusUser;
    }
    if (callback)
        callback(user, message, value);
}

void CFfmpegFile::clearSequence()
{
    m_sequenceStart = 0;
    m_sequenceStop = 0;
    m_loop = false;
    m_currentFrame = kNoFrame;
}

int CFfmpegFile::playFileOpen(const char* fileName)
{
    const std::string name = fileName ? fileName : "";
    log(m_logHandler, 20, "\nCFfmpegFile::playFileOpen(%s) called", name.c_str());

    clearSequence();
    m_lastShownFrame = 0;
    m_paused = true;
    sendStatus(RtspLib::STATUS_PAUSED);

    std::lock_guard<std::recursive_mutex> decoderGuard(m_decoderLock);
    if (m_file)
        return RtspLib::RET_FILE_OPEN;
    m_file = fileName ? std::fopen(recordingFileName::osPath(name).c_str(), "rb") : nullptr;
    if (!m_file)
        return RtspLib::RET_FILE_OPEN;
    m_chunker.start(m_file, 0);

    // Without an index the player has nothing to seek with; the header read below says so.
    if (recordingFileName::hasH264Extension(name))
        m_indexFile.openForReading(recordingFileName::osPath(recordingFileName::indexFileName(name)));
    m_positions.clear();

    resetDecoder();
    if (startReadThread())
        log(m_logHandler, 20, "Read file thread created with ID=%u",
            static_cast<unsigned>(std::hash<std::thread::id>{}(m_readThread.get_id())));

    CIndexHeader header;
    const int result = m_indexFile.readHeader(header);
    estimateGroupOfPictures();
    log(m_logHandler, 20, "CFfmpegFile::playFileOpen() finished! m_MaxPreDecodedPix=%llu",
        static_cast<unsigned long long>(m_MaxPreDecodedPix.load()));
    return result;
}

// The read-ahead must hold whole groups of pictures: a backward loop decodes one at a time.
void CFfmpegFile::estimateGroupOfPictures()
{
    CIndexEntry entry;
    uint64_t first = 0;
    for (uint64_t n = 1; m_indexFile.readEntry(n, entry) == RtspLib::RET_OK; ++n) {
        if (entry.pictureType == RtspLib::PIC_I) {
            first = n;
            break;
        }
    }
    if (!first)
        return;
    for (uint64_t n = first + 1; m_indexFile.readEntry(n, entry) == RtspLib::RET_OK; ++n) {
        if (entry.pictureType != RtspLib::PIC_I)
            continue;
        m_GopLength = n - first;
        if (m_GopLength > m_MaxPreDecodedPix)
            m_MaxPreDecodedPix = 3 * m_GopLength;
        return;
    }
}

void CFfmpegFile::resetDecoder()
{
    m_decoder.open();
    m_units.reposition();
    m_timing = m_decoder.initialTiming();
    m_drained = false;
    m_decoderUsed = false;
}

bool CFfmpegFile::startReadThread()
{
    // A thread that did not stop in time still has its stop flag: it ends on its own.
    if (m_readThread.joinable())
        m_readThread.join();
    {
        std::lock_guard<std::mutex> guard(m_wakeLock);
        m_stopReading = false;
        m_readFinished = false;
    }
    try {
        m_readThread = std::thread(&CFfmpegFile::threadReadFile, this);
    } catch (const std::system_error& e) {
        std::lock_guard<std::mutex> guard(m_wakeLock);
        m_readFinished = true;
        platform::debugLog("strelka", "read thread not started: %s", e.what());
        return false;
    }
    return true;
}

bool CFfmpegFile::stopReadThread()
{
    if (!m_readThread.joinable())
        return true;
    std::unique_lock<std::mutex> guard(m_wakeLock);
    m_stopReading = true;
    m_wake.notify_all();
    if (!m_wake.wait_for(guard, m_tuning.readThreadStopWait, [this] { return m_readFinished; })) {
        guard.unlock();
        log(m_logHandler, 0, "Error: Closing read file thread!");
        return false;
    }
    guard.unlock();
    m_readThread.join();
    return true;
}

uint64_t CFfmpegFile::decodeChunk(const CRecordingChunker::Chunk& chunk, bool updateTiming)
{
    std::lock_guard<std::recursive_mutex> guard(m_decoderLock);
    uint64_t result = 0;
    bool whole = true;
    m_decoderUsed = true;
    CAccessUnitParser::Chunk piece;
    piece.data = chunk.data;
    piece.size = chunk.size;
    piece.position = chunk.position;
    piece.recorded = true;
    m_units.feed(
        piece,
        [&](const CAccessUnitParser::Unit& unit) {
            if (!whole)
                return;
            m_decoder.takeTimeBase(unit.timeBaseNum, unit.timeBaseDen);
            if (unit.picture != 0)
                ++m_unitsDecoded;
            // A picture is known by where its bytes begin (1 on, so 0 names none).
            const int64_t tag = unit.picture != 0 ? static_cast<int64_t>(unit.picturePosition) + 1 : 0;
            whole = m_decoder.decodeAccessUnit(unit.data, unit.size, tag,
                                               [&](const AVFrame* frame, int64_t frameTag) {
                                                   return takeFrame(frame, frameTag, updateTiming, result);
                                               });
        },
        [](const CAccessUnitParser::Picture&) {});
    return whole ? result : 0;
}

void CFfmpegFile::decodeParameterSets(const std::vector<uint8_t>& sets)
{
    std::lock_guard<std::recursive_mutex> guard(m_decoderLock);
    CAccessUnitParser::Chunk piece;
    piece.data = sets.data();
    piece.size = sets.size();
    m_units.feed(piece, [](const CAccessUnitParser::Unit&) {}, [](const CAccessUnitParser::Picture&) {});
}

uint64_t CFfmpegFile::drainDecoder(bool updateTiming)
{
    std::lock_guard<std::recursive_mutex> guard(m_decoderLock);
    uint64_t result = 0;
    m_drained = true;
    m_decoderUsed = true;
    const bool whole = m_decoder.drain([&](const AVFrame* frame, int64_t tag) {
        return takeFrame(frame, tag, updateTiming, result);
    });
    return whole ? result : 0;
}

bool CFfmpegFile::takeFrame(const AVFrame* frame, int64_t tag, bool updateTiming, uint64_t& result)
{
    ++m_picturesDecoded;
    // The index names each picture by its bytes; one it does not name (before the recording's
    // first picture, or its last, unfinished one) has no number and is not shown.
    if (tag <= 0)
        return true;
    const std::optional<uint64_t> named =
        m_positions.numberAt(static_cast<uint64_t>(tag - 1), m_expectedNumber);
    if (!named)
        return true;
    const uint64_t number = *named;
    m_highestOut = std::max(m_highestOut, number);
    m_expectedNumber = number + 1;
    if (number == m_seekTarget)
        m_targetOut = true;
    if (updateTiming)
        checkTiming(false);
    CPictureConverter::Pictures pictures;
    CPictureConverter::Result kept;
    {
        std::lock_guard<std::mutex> converting(m_convertLock);
        kept = m_converter.keep(frame, m_splitFields, number, pictures);
    }
    switch (kept) {
    case CPictureConverter::Result::Ok:
        break;
    case CPictureConverter::Result::PictureAllocationFailed:
        log(m_logHandler, 0, "memory allocation for decoding picture failed! ");
        return false;
    case CPictureConverter::Result::FieldAllocationFailed:
        // Half a frame is never published: the frame is dropped.
        log(m_logHandler, 10, "memory allocation for field picture failed! ");
        result = 0;
        return true;
    case CPictureConverter::Result::ScalerFailed:
        platform::debugLog("strelka", "picture %llu: no scaler for %dx%d format %d",
                           static_cast<unsigned long long>(number), frame->width, frame->height,
                           frame->format);
        result = 0;
        return true;
    }

    // The fields of a frame share its buffers.
    size_t bytes = 0;
    for (int i = 0; i < AV_NUM_DATA_POINTERS && frame->buf[i]; ++i)
        bytes += frame->buf[i]->size;
    m_frameBytes = bytes;

    result = number;
    // A loop never shows what lies past its stop: queued, it would only fill the read-ahead.
    if (m_loop && number > m_sequenceStop)
        return true;
    std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
    // A seek's pictures meet the queue only when it picks its target; the publisher may take a
    // queued picture before then, so a staged one is no duplicate yet.
    CPictureQueue& target = m_staging ? m_staged : m_pictures;
    // Of the pictures before a trimming seek's target only the last one is kept.
    if (m_staging && m_stagingTrims && number < m_stagingTarget) {
        const auto end = m_staged.lower_bound(CPictureKey{number, 0});
        for (auto it = m_staged.begin(); it != end; ++it)
            m_droppedEarly.push_back(it->first);
        m_staged.erase(m_staged.begin(), end);
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
        const CPictureKey key{number, static_cast<int>(i)};
        if (target.count(key)) {
            result = 0;
            continue;
        }
        target.emplace(key, std::move(pictures[i]));
    }
    return true;
}
