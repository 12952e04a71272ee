// The player's seek: finds a key picture before the frame through the index and decodes from
// there with a fresh decoder, fed the parameter sets in force there, until the frame comes out;
// then picks the frame out of the queue. The pictures stay in the decoder's format, and a seek
// that drops what comes before its target holds only the last of those while it decodes: a seek
// holds the pictures it decoded up to its target and the decoder's own, so the seek to a key
// picture is the quickest. The rest is decoded as it is wanted: by the steps that follow, or by
// the read thread once playing goes on.
#include "strelka/CFfmpegFile.h"

#include "platform/sys/debugLog.h"
#include "strelka/CLogHandler.h"
#include "strelka/internal/h264Syntax.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>

namespace {

// Key pictures tried before a seek gives up: a recovery point whose pictures are not whole yet
// at the target, then the one before it, and one more.
constexpr int kMostStarts = 3;
// Pictures decoded past the one a seek decodes through before it gives up waiting for it: twice
// as far as display order can lag decoding order.
constexpr uint64_t kMostPicturesPast = 34;
// How far a sequence that starts before the recording's first key picture looks for it.
constexpr uint64_t kMostPicturesAhead = 1000;
// A key picture's unit tells what it is within its first bytes: supplemental information with
// the recovery point and the first slice's header.
constexpr uint64_t kHeadBytes = 4096;

} // namespace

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
    m_seekTarget = frame;
    m_targetOut = false;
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

int CFfmpegFile::decodeGroup(uint64_t frame, uint64_t through, unsigned options, uint64_t& groupStart)
{
    CIndexHeader header;
    const int headerResult = m_indexFile.readHeader(header);
    if (headerResult != RtspLib::RET_OK) {
        log(m_logHandler, 0, "Error reading index file header!");
        return headerResult;
    }
    // Frames count from 1: there is no group to find for 0, nor for a frame beyond the index.
    if (frame == 0)
        return RtspLib::RET_NOT_SINGLE_FRAME;
    CIndexEntry target;
    if (m_indexFile.readEntry(frame, target) != RtspLib::RET_OK) {
        log(m_logHandler, 0, "GopLength=%llu", 0ULL);
        return RtspLib::RET_NOT_SINGLE_FRAME;
    }

    if (header.position > static_cast<uint64_t>(LONG_MAX) ||
        std::fseek(m_file, static_cast<long>(header.position), SEEK_SET) != 0) {
        log(m_logHandler, 0, "seeking input file failed! (b)");
        return RtspLib::RET_NOT_SINGLE_FRAME;
    }
    if (header.length > UINT32_MAX)
        log(m_logHandler, 0, "PPS / SPS NAL block length to long for our platform!");
    std::vector<uint8_t> block;
    if (!readRecording(header.position, header.length, block)) {
        log(m_logHandler, 0, "Failed to read PPS/SPS NAL block! -> position=%llu, length=%llu",
            static_cast<unsigned long long>(header.position),
            static_cast<unsigned long long>(header.length));
        return RtspLib::RET_NOT_SINGLE_FRAME;
    }

    // A picture whose bytes the recording cannot hold is none a decoder can show.
    const int64_t size = recordingSize();
    if (size < 0 || target.fpacketLength > UINT64_MAX - target.filePosVideo ||
        target.filePosVideo + target.fpacketLength > static_cast<uint64_t>(size)) {
        log(m_logHandler, 0, "GopLength=%llu", 0ULL);
        return RtspLib::RET_NOT_SINGLE_FRAME;
    }

    const bool timing = options & SEEK_TIMING;
    bool decoded = false;
    // Back through display order to a key picture whose bytes come before the frame's: decoding
    // from there shows it. A recovery point that turns out not to, because its pictures are not
    // whole yet at the frame, gives way to the key picture before it; after an I-picture nothing
    // before it would show the frame either.
    int starts = 0;
    for (uint64_t k = frame; k >= 1 && starts < kMostStarts; --k) {
        CIndexEntry entry = target;
        if (k != frame && m_indexFile.readEntry(k, entry) != RtspLib::RET_OK)
            break;
        if (entry.fpacketLength == 0 || entry.filePosVideo > target.filePosVideo)
            continue;
        const Start start = startsGroup(entry, frame - k);
        if (start == Start::None)
            continue;
        groupStart = k;
        log(m_logHandler, 20, "CFfmpegFile::playFileSeek() -> GOP - frameNumberStart = %llu",
            static_cast<unsigned long long>(k));
        // Only the last try's pictures are kept: the ones before were decoded in vain.
        m_staged.clear();
        m_droppedEarly.clear();
        const Decoded result = decodeFrom(entry.filePosVideo, k, block, frame, through, timing);
        if (result == Decoded::SeekFailed) {
            log(m_logHandler, 0, "seeking input file failed! (a)");
            return RtspLib::RET_NOT_SINGLE_FRAME;
        }
        if (result == Decoded::ReadFailed) {
            log(m_logHandler, 0, "Failed to read group of pictures from video file!");
            return RtspLib::RET_NOT_SINGLE_FRAME;
        }
        decoded = true;
        ++starts;
        if (result == Decoded::Shown || start == Start::Key)
            break;
    }

    // The recording's first pictures, before its first key picture, need what came before the
    // recording started: none can be shown. A sequence that starts among them starts at the
    // first picture the recording shows.
    if (!decoded && frame == m_sequenceStart) {
        for (uint64_t k = frame + 1; k <= frame + kMostPicturesAhead; ++k) {
            CIndexEntry entry;
            if (m_indexFile.readEntry(k, entry) != RtspLib::RET_OK)
                break;
            if (entry.fpacketLength == 0 || startsGroup(entry, 0) == Start::None)
                continue;
            groupStart = k;
            log(m_logHandler, 20, "CFfmpegFile::playFileSeek() -> GOP - frameNumberStart = %llu",
                static_cast<unsigned long long>(k));
            const Decoded result = decodeFrom(entry.filePosVideo, k, block, frame, frame, timing);
            if (result == Decoded::SeekFailed || result == Decoded::ReadFailed) {
                log(m_logHandler, 0, "Failed to read group of pictures from video file!");
                return RtspLib::RET_NOT_SINGLE_FRAME;
            }
            decoded = true;
            break;
        }
    }
    if (!decoded) {
        log(m_logHandler, 0, "GopLength=%llu", 0ULL);
        return RtspLib::RET_NOT_SINGLE_FRAME;
    }

    // The group ends where the next key picture begins: the steps that follow decode up to it.
    uint64_t next = through + 1;
    m_groupEnd = UINT64_MAX;
    for (CIndexEntry entry; m_indexFile.readEntry(next, entry) == RtspLib::RET_OK; ++next) {
        if (entry.pictureType == RtspLib::PIC_I) {
            m_groupEnd = entry.filePosVideo;
            break;
        }
    }
    log(m_logHandler, 20, "CFfmpegFile::playFileSeek() -> GOP - frameNumberEnd = %llu",
        static_cast<unsigned long long>(next));
    return RtspLib::RET_OK;
}

CFfmpegFile::Decoded CFfmpegFile::decodeFrom(uint64_t from, uint64_t groupStart,
                                             const std::vector<uint8_t>& block, uint64_t frame,
                                             uint64_t through, bool timing)
{
    // The seek set up a fresh decoder; a try after one decoded in vain needs another.
    if (m_decoderUsed)
        resetDecoder();
    m_units.reposition();
    m_highestOut = 0;
    m_expectedNumber = groupStart;
    m_seekTarget = frame;
    m_targetOut = false;
    m_unitsDecoded = 0;
    // The block holds the sets the recording began with; the ones it sent since come after.
    decodeParameterSets(block);
    decodeParameterSets(parameterSetsBefore(from));

    // Past the bytes of the picture it decodes through, a seek waits a bounded number of
    // pictures more for it: the decoder gives a picture out once the pictures shown before it
    // are decoded, or never when it cannot make it whole.
    CIndexEntry last;
    uint64_t throughEnd = 0;
    if (m_indexFile.readEntry(through, last) == RtspLib::RET_OK &&
        last.fpacketLength <= UINT64_MAX - last.filePosVideo)
        throughEnd = last.filePosVideo + last.fpacketLength;
    uint64_t unitsAtEnd = 0;
    bool pastEnd = false;

    if (from > static_cast<uint64_t>(LONG_MAX))
        return Decoded::SeekFailed;
    m_chunker.start(m_file, from);
    uint64_t lastDecoded = 0;
    for (;;) {
        CRecordingChunker::Chunk chunk;
        const CRecordingChunker::Cut cut = m_chunker.next(chunk);
        if (cut == CRecordingChunker::Cut::ReadFailed)
            return Decoded::ReadFailed;
        if (cut == CRecordingChunker::Cut::End) {
            // The recording's last pictures come out at its end.
            if (const uint64_t drained = drainDecoder(timing))
                lastDecoded = drained;
            break;
        }
        if (const uint64_t decoded = decodeChunk(chunk, timing))
            lastDecoded = decoded;
        if (m_highestOut >= through)
            break;
        if (!pastEnd && chunk.position >= throughEnd) {
            pastEnd = true;
            unitsAtEnd = m_unitsDecoded;
        }
        if (pastEnd && m_unitsDecoded - unitsAtEnd > kMostPicturesPast)
            break;
    }
    m_lastDecodedFrame = lastDecoded;
    return m_targetOut ? Decoded::Shown : Decoded::NotShown;
}

CFfmpegFile::Start CFfmpegFile::startsGroup(const CIndexEntry& entry, uint64_t distance)
{
    if (entry.pictureType == RtspLib::PIC_I)
        return Start::Key;
    std::vector<uint8_t> head;
    if (!readRecording(entry.filePosVideo, std::min(entry.fpacketLength, kHeadBytes), head))
        return Start::None;
    Start start = Start::None;
    h264::eachNalUnit(head.data(), head.size(), [&](const uint8_t* nal, size_t size) {
        const int type = h264::nalType(nal[0]);
        if (type == h264::kIdrSlice) {
            start = Start::Key;
            return false;
        }
        if (h264::startsSlice(type))
            return false;
        if (type == h264::kSei) {
            const std::optional<uint32_t> frames = h264::readRecoveryPoint(nal, size);
            if (frames && *frames <= distance)
                start = Start::RecoveryPoint;
        }
        return true;
    });
    return start;
}

std::vector<uint8_t> CFfmpegFile::parameterSetsBefore(uint64_t position)
{
    // The recording is read once, as far as seeks reach, for the sets it sent: a stream that
    // changes them sends the new ones ahead of the pictures that use them.
    if (m_setsScanned < position) {
        m_setScanner.start(m_file, m_setsScanned);
        for (;;) {
            CRecordingChunker::Chunk chunk;
            if (m_setScanner.next(chunk) != CRecordingChunker::Cut::Chunk) {
                m_setsScanned = std::max(m_setsScanned, m_setScanner.position());
                break;
            }
            if (chunk.position >= position) {
                m_setsScanned = chunk.position;
                break;
            }
            h264::eachNalUnit(chunk.data, chunk.size, [&](const uint8_t* nal, size_t size) {
                const std::optional<h264::ParameterSetKey> key = h264::readParameterSetKey(nal, size);
                if (!key)
                    return true;
                std::vector<uint8_t>& known = m_latestSets[{key->sequence, key->id}];
                if (known.size() == size && std::equal(known.begin(), known.end(), nal))
                    return true;
                known.assign(nal, nal + size);
                m_parameterSets.push_back({chunk.position, key->sequence, key->id, known});
                return true;
            });
            m_setsScanned = chunk.position + chunk.size;
        }
    }
    // The latest of each kind and id; sequence sets first, a picture set refers to one.
    std::map<std::pair<int, uint32_t>, const std::vector<uint8_t>*> latest;
    for (const ParameterSet& set : m_parameterSets)
        if (set.position < position)
            latest[{set.sequence ? 0 : 1, set.id}] = &set.nal;
    std::vector<uint8_t> sets;
    static const uint8_t kStartCode[4] = {0, 0, 0, 1};
    for (const auto& [key, nal] : latest) {
        sets.insert(sets.end(), kStartCode, kStartCode + 4);
        sets.insert(sets.end(), nal->begin(), nal->end());
    }
    return sets;
}

bool CFfmpegFile::owesPictures() const
{
    // The picture before the next key picture is whole once that key picture's first slice
    // came; the key picture itself is the next group's.
    const std::optional<uint64_t> inProgress = m_units.unitInProgress();
    return m_file && m_groupEnd != 0 && !m_chunker.atEnd() &&
           !(inProgress && *inProgress >= m_groupEnd);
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
    // A sequence that starts before the recording's first key picture starts at the first
    // picture the recording shows.
    if (frame == m_sequenceStart && !isQueued(frame) &&
        (m_pictures.empty() || m_pictures.begin()->first.frameNumber > frame)) {
        const auto first = m_pictures.begin();
        if (first != m_pictures.end()) {
            const uint64_t number = first->first.frameNumber;
            log(m_logHandler, 10, "Seqeunce start corrected");
            m_sequenceStart = number;
            m_currentFrame = number;
            if (show) {
                log(m_logHandler, 20, "Picture available (seek)! -> %d", static_cast<int>(number));
                showPicked(*first->second, number);
            }
            return RtspLib::RET_OK;
        }
    }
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
