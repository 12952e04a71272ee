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

    if (m_file) {
        // Nothing may be freed under a thread that still reads: a thread that would not stop
        // in time is waited for all the same.
        stopReadThread();
        if (m_readThread.joinable())
            m_readThread.join();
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
    m_timing = m_decoder.initialTiming();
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

uint64_t CFfmpegFile::decode(const uint8_t* data, size_t size, bool updateTiming)
{
    std::lock_guard<std::recursive_mutex> guard(m_decoderLock);
    uint64_t result = 0;
    // The recording's reader never hands over more than the file holds; a chunk beyond what
    // one call takes is fed in parts.
    constexpr size_t kMostPerCall = 0x7FFFFFF0;
    while (size > 0) {
        const uint32_t part = static_cast<uint32_t>(std::min(size, kMostPerCall));
        const bool whole = m_decoder.decode(data, part, [&](const AVFrame* frame) {
            return takeFrame(frame, updateTiming, result);
        });
        if (!whole)
            return 0;
        data += part;
        size -= part;
    }
    return result;
}

bool CFfmpegFile::takeFrame(const AVFrame* frame, bool updateTiming, uint64_t& result)
{
    ++m_picturesDecoded;
    if (m_firstPicture == FirstPicture::MustBeKey) {
        // The group's data began after its key picture: what came out belongs to later
        // pictures and would carry the wrong numbers.
        if (frame->pict_type != AV_PICTURE_TYPE_I) {
            m_firstPicture = FirstPicture::Misplaced;
            return false;
        }
        m_firstPicture = FirstPicture::Any;
    }

    const uint64_t number = ++m_frameCounter;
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
