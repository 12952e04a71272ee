// The player's seek: finds a frame's group of pictures through the index, decodes it with a fresh
// decoder from its start up to the frame, and picks the frame out of the queue. The pictures stay
// in the decoder's format, and a seek that drops what comes before its target holds only the last
// of those while it decodes: a seek holds the pictures it decoded up to its target and the
// decoder's own, so the seek to a group's key picture is its quickest. The rest of the group is
// decoded as it is wanted: by the steps that follow, or by the read thread once playing goes on.
#include "strelka/CFfmpegFile.h"

#include "platform/sys/debugLog.h"
#include "strelka/CLogHandler.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

int CFfmpegFile::playFileSeek(uint64_t frame, unsigned options)
{
    return playFileSeekThrough(frame, frame, options);
}

int CFfmpegFile::playFileSeekThrough(uint64_t frame, uint64_t through, unsigned options)
{
    log(m_logHandler, 20, "\nCFfmpegFile::playFileSeek(%llu) called",
        static_cast<unsigned long long>(frame));
    const int result = !m_paused && !(options & SEEK_FORCE) ? RtspLib::RET_NOT_SINGLE_FRAME
                                                            : seek(frame, through, options);
    log(m_logHandler, 20, "CFfmpegFile::playFileSeek(%d) finished with rc=%d\n",
        static_cast<int>(frame), result);
    return result;
}

int CFfmpegFile::seek(uint64_t frame, uint64_t through, unsigned options)
{
    std::lock_guard<std::recursive_mutex> guard(m_decoderLock);
    // Cleared under the decoder lock, so no picture of a decode in progress slips in after.
    if (options & SEEK_CLEAR)
        cleanupDecodedPictures();
    // Every seek starts with a fresh decoder. What the read thread read ahead belongs elsewhere:
    // the chunker drops it, and reads on from the chunk it was cutting unless the seek finds a
    // group.
    resetDecoder();
    m_chunker.start(m_file, m_chunker.position());
    m_groupEnd = 0;
    seekHappened();
    if (!m_file && !m_indexFile.isOpen())
        return RtspLib::RET_NO_STREAM;

    uint64_t groupStart = 0;
    m_staging = true;
    m_stagingTrims = options & SEEK_TRIM;
    m_stagingTarget = frame;
    m_droppedEarly.clear();
    const int result = decodeGroup(frame, std::max(frame, through), options, groupStart);
    m_staging = false;
    if (result != RtspLib::RET_OK) {
        std::lock_guard<std::recursive_mutex> pictures(m_pictureLock);
        mergeStaged();
        m_droppedEarly.clear();
        return result;
    }
    const int picked = pickTarget(frame, groupStart, options);
    m_droppedEarly.clear();
    return picked;
}

void CFfmpegFile::mergeStaged()
{
    // A picture queued meanwhile under the same number is the same picture: the first stays.
    m_pictures.merge(m_staged);
    m_staged.clear();
}

int64_t CFfmpegFile::recordingSize()
{
    if (!m_file || std::fseek(m_file, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(m_file);
}

bool CFfmpegFile::readRecording(uint64_t position, uint64_t length, std::vector<uint8_t>& bytes)
{
    // Lengths come from the index: they are held against the recording's size before anything
    // is allocated, so a damaged index never asks for more memory than the file has bytes.
    const int64_t size = recordingSize();
    if (size < 0 || position > static_cast<uint64_t>(size) ||
        length > static_cast<uint64_t>(size) - position ||
        std::fseek(m_file, static_cast<long>(position), SEEK_SET) != 0)
        return false;
    try {
        bytes.resize(length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return std::fread(bytes.data(), 1, bytes.size(), m_file) == bytes.size();
}

// The index's rule puts a picture's data right after the chunk of the entry before it. Where
// that chunk is the key picture's own first unit (streams without access-unit delimiters), the
// first decoded picture is not the key picture the entry names; then the group is decoded
// again from that chunk on, so the numbers match the pictures.
int CFfmpegFile::decodeGroup(uint64_t frame, uint64_t through, unsigned options, uint64_t& groupStart)
{
    CIndexHeader header;
    const int headerResult = m_indexFile.readHeader(header);
    if (headerResult != RtspLib::RET_OK) {
        log(m_logHandler, 0, "Error reading index file header!");
        return headerResult;
    }
    // Frames count from 1: there is no group to find for 0.
    if (frame == 0)
        return RtspLib::RET_NOT_SINGLE_FRAME;

    CIndexEntry entry;
    uint64_t start = frame;
    bool keyPicture = false;
    for (;;) {
        if (m_indexFile.readEntry(start, entry) != RtspLib::RET_OK)
            break;
        if (entry.pictureType == RtspLib::PIC_I) {
            keyPicture = true;
            break;
        }
        if (start == 1)
            break;
        --start;
    }
    log(m_logHandler, 20, "CFfmpegFile::playFileSeek() -> GOP - frameNumberStart = %llu",
        static_cast<unsigned long long>(start));
    groupStart = start;
    m_frameCounter = start - 1;

    // Where the group's data begins by the index's rule, and where it begins with the chunk
    // before it; 0 for none, which no group follows.
    uint64_t from = 0;
    uint64_t fromWithChunk = 0;
    bool located = false;
    if (start > 1 && m_indexFile.readEntry(start - 1, entry) == RtspLib::RET_OK) {
        located = entry.fpacketLength <= UINT64_MAX - entry.filePosVideo;
        from = entry.filePosVideo + (located ? entry.fpacketLength : 0);
        fromWithChunk = entry.filePosVideo;
    } else if (m_indexFile.readEntry(start, entry) == RtspLib::RET_OK) {
        located = true;
        from = entry.filePosVideo;
        // Picture 1's data follows the parameter-set block.
        if (start == 1 && header.length <= UINT64_MAX - header.position)
            fromWithChunk = header.position + header.length;
    }

    uint64_t end = 0;
    uint64_t next = through + 1;
    for (; m_indexFile.readEntry(next, entry) == RtspLib::RET_OK; ++next) {
        end = entry.filePosVideo;
        if (entry.pictureType == RtspLib::PIC_I)
            break;
    }
    log(m_logHandler, 20, "CFfmpegFile::playFileSeek() -> GOP - frameNumberEnd = %llu",
        static_cast<unsigned long long>(next));
    // The last indexed picture has no later entry to end its group: its group runs to the end
    // of the recording, where the start of the picture after it, which the recording never got
    // to index, ends it. A frame beyond the index stays refused: the bytes there name no
    // picture of their own.
    if (next == through + 1 && end == 0 && m_indexFile.readEntry(through, entry) == RtspLib::RET_OK) {
        const int64_t size = recordingSize();
        if (size > 0)
            end = static_cast<uint64_t>(size);
    }

    if (!located || end <= from) {
        log(m_logHandler, 0, "GopLength=%llu", 0ULL);
        return RtspLib::RET_NOT_SINGLE_FRAME;
    }
    if (fromWithChunk >= from)
        fromWithChunk = 0;
    const uint64_t readFrom = fromWithChunk ? fromWithChunk : from;
    // A chunk that opens an access unit cannot be the end of the picture before the group: the
    // group's data begins with it, and decoding from after it would first have to fail.
    if (fromWithChunk && opensAccessUnit(fromWithChunk)) {
        from = fromWithChunk;
        fromWithChunk = 0;
    }

    if (header.position > static_cast<uint64_t>(LONG_MAX) ||
        std::fseek(m_file, static_cast<long>(header.position), SEEK_SET) != 0) {
        log(m_logHandler, 0, "seeking input file failed! (b)");
        return RtspLib::RET_NOT_SINGLE_FRAME;
    }
    if (header.length > UINT32_MAX)
        log(m_logHandler, 0, "PPS / SPS NAL block length to long for our platform!");
    std::vector<uint8_t> parameterSets;
    if (!readRecording(header.position, header.length, parameterSets)) {
        log(m_logHandler, 0, "Failed to read PPS/SPS NAL block! -> position=%llu, length=%llu",
            static_cast<unsigned long long>(header.position),
            static_cast<unsigned long long>(header.length));
        return RtspLib::RET_NOT_SINGLE_FRAME;
    }

    if (readFrom > static_cast<uint64_t>(LONG_MAX) ||
        std::fseek(m_file, static_cast<long>(readFrom), SEEK_SET) != 0) {
        log(m_logHandler, 0, "seeking input file failed! (a)");
        return RtspLib::RET_NOT_SINGLE_FRAME;
    }
    // The group's bounds come from the index: they are held against the recording's size
    // before anything is read.
    const int64_t size = recordingSize();
    if (size < 0 || end > static_cast<uint64_t>(size)) {
        log(m_logHandler, 0, "Failed to read group of pictures from video file!");
        return RtspLib::RET_NOT_SINGLE_FRAME;
    }

    // The chunk of the key picture's own entry brought it out of the decoder that made the
    // index, and a fresh decoder is never later: a start that has passed that chunk without a
    // picture is the wrong one, and the chunk before it is tried at once.
    uint64_t keyPictureBy = 0;
    if (keyPicture && fromWithChunk && m_indexFile.readEntry(start, entry) == RtspLib::RET_OK &&
        entry.fpacketLength <= UINT64_MAX - entry.filePosVideo)
        keyPictureBy = entry.filePosVideo + entry.fpacketLength;

    const bool timing = options & SEEK_TIMING;
    m_firstPicture = keyPicture ? FirstPicture::MustBeKey : FirstPicture::Any;
    decode(parameterSets.data(), parameterSets.size(), timing);
    Feed fed = feedGroup(from, end, through, timing, keyPictureBy);
    if (fed != Feed::ReadFailed && m_firstPicture != FirstPicture::Any && fromWithChunk) {
        platform::debugLog("strelka", "group of %llu from %llu: %s; decoding from %llu",
                           static_cast<unsigned long long>(start),
                           static_cast<unsigned long long>(from),
                           m_firstPicture == FirstPicture::Misplaced ? "first picture not a key picture"
                                                                     : "no picture",
                           static_cast<unsigned long long>(fromWithChunk));
        resetDecoder();
        m_frameCounter = start - 1;
        m_firstPicture = FirstPicture::Any;
        decode(parameterSets.data(), parameterSets.size(), timing);
        fed = feedGroup(fromWithChunk, end, through, timing, 0);
    }
    m_firstPicture = FirstPicture::Any;
    if (fed == Feed::ReadFailed) {
        log(m_logHandler, 0, "Failed to read group of pictures from video file!");
        return RtspLib::RET_NOT_SINGLE_FRAME;
    }
    m_groupEnd = end;
    return RtspLib::RET_OK;
}

CFfmpegFile::Feed CFfmpegFile::feedGroup(uint64_t from, uint64_t end, uint64_t through, bool timing,
                                         uint64_t keyPictureBy)
{
    // The decoder is handed one chunk at a time, cut as the read thread cuts them, so the seek
    // stops at the chunk that brings out its picture and the read thread goes on from the next.
    if (from > end)
        return Feed::ReadFailed;
    m_chunker.start(m_file, from);
    uint64_t lastDecoded = 0;
    Feed result = Feed::GroupEnd;
    for (;;) {
        CRecordingChunker::Chunk chunk;
        const CRecordingChunker::Cut cut = m_chunker.next(chunk, end);
        if (cut == CRecordingChunker::Cut::ReadFailed) {
            result = Feed::ReadFailed;
            break;
        }
        if (cut == CRecordingChunker::Cut::End)
            break;
        const uint64_t decoded = decode(chunk.data, chunk.size, timing);
        if (decoded)
            lastDecoded = decoded;
        const uint64_t fed = chunk.position + chunk.size;
        if (m_firstPicture == FirstPicture::Misplaced ||
            (keyPictureBy && m_firstPicture == FirstPicture::MustBeKey && fed >= keyPictureBy)) {
            result = Feed::Misplaced;
            break;
        }
        if (m_frameCounter >= through) {
            result = Feed::Through;
            break;
        }
    }
    m_lastDecodedFrame = lastDecoded;
    return result;
}

bool CFfmpegFile::opensAccessUnit(uint64_t position)
{
    // Start code and unit header, as the sink writes each chunk.
    uint8_t head[5];
    if (position > static_cast<uint64_t>(LONG_MAX) ||
        std::fseek(m_file, static_cast<long>(position), SEEK_SET) != 0 ||
        std::fread(head, 1, sizeof head, m_file) != sizeof head ||
        std::memcmp(head, "\0\0\0\1", 4) != 0)
        return false;
    // An IDR picture's slice, supplemental information, parameter sets and the delimiter: each
    // begins an access unit when it follows the slices of a picture.
    const int type = head[4] & 0x1F;
    return type >= 5 && type <= 9;
}

bool CFfmpegFile::owesPictures() const
{
    return m_file && !m_chunker.atEnd() && m_chunker.position() < m_groupEnd;
}

void CFfmpegFile::decodeOwed(const std::function<bool()>& enough)
{
    std::lock_guard<std::recursive_mutex> guard(m_decoderLock);
    if (!m_paused || enough())
        return;
    while (owesPictures())
        if (readChunk() && enough())
            return;
}

int CFfmpegFile::pickTarget(uint64_t frame, uint64_t groupStart, unsigned options)
{
    const bool show = options & SEEK_SHOW;
    const bool trim = options & SEEK_TRIM;
    // Pictures older than the group stay: a backward loop keeps the ones it still shows.
    const uint64_t keepBelow = groupStart > 1 ? groupStart - 1 : 1;

    std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
    mergeStaged();
    // The pictures the decode dropped early walk with the queue where they would have stood; a
    // number the queue holds already was a duplicate, which the merge would have dropped
    // silently. Each of them lies below the last picture of the group, so the walk always drops
    // it.
    std::vector<CPictureKey> dropped;
    for (const CPictureKey& key : m_droppedEarly)
        if (!m_pictures.count(key))
            dropped.push_back(key);
    size_t droppedLeft = dropped.size();
    auto nextDropped = dropped.begin();
    const auto tellDropped = [&](const CPictureKey* before) {
        for (; nextDropped != dropped.end() && (!before || *nextDropped < *before); ++nextDropped, --droppedLeft)
            log(m_logHandler, 30, "frame(%llu) will be discarded!",
                static_cast<unsigned long long>(nextDropped->frameNumber));
    };
    auto last = m_pictures.end();
    for (auto it = m_pictures.begin(); it != m_pictures.end();) {
        tellDropped(&it->first);
        const uint64_t number = it->first.frameNumber;
        if (number == frame) {
            if (show) {
                log(m_logHandler, 20, "Picture available (seek)! -> %d", static_cast<int>(frame));
                showPicked(*it->second, frame);
            }
            return RtspLib::RET_OK;
        }
        if (number < keepBelow || !trim || m_pictures.size() + droppedLeft <= 1) {
            last = it++;
            continue;
        }
        log(m_logHandler, 30, "frame(%llu) will be discarded!", static_cast<unsigned long long>(number));
        it = m_pictures.erase(it);
    }
    tellDropped(nullptr);

    const uint64_t lastNumber = last == m_pictures.end() ? 0 : last->first.frameNumber;
    if (lastNumber >= frame)
        return RtspLib::RET_NO_PICTURE;
    log(m_logHandler, 0, "Last decoded picture (%llu) is smaller than requested picture (%llu)",
        static_cast<unsigned long long>(lastNumber), static_cast<unsigned long long>(frame));
    int result = RtspLib::RET_NO_PICTURE;
    // Only a picture that exists can stand in for the start: an empty queue corrects nothing.
    if (last != m_pictures.end() && frame == m_sequenceStart) {
        log(m_logHandler, 10, "Seqeunce start corrected");
        m_sequenceStart = lastNumber;
        result = RtspLib::RET_OK;
    }
    if (show && last != m_pictures.end()) {
        log(m_logHandler, 20, "Picture available (seek)! -> %d", static_cast<int>(lastNumber));
        showPicked(*last->second, lastNumber);
    }
    return result;
}

void CFfmpegFile::showPicked(const CPictureRecord& picture, uint64_t number)
{
    deliverQueued(picture);
    m_lastShownFrame = number;
    // The loop goes on from the picture the user stepped to, which stays queued: left where the
    // loop had paused, a resume would jump there, and under load the publisher would pass by the
    // pictures decoded from the seek on until the loop came round.
    if (m_loop)
        m_currentFrame = number;
}
