// The recording half of the live decoder: each recording's index, opened by the sink with the
// recording and filled by the decoder thread from the recording's start marker to its stop
// marker on the packet queue; and the wait at the process's end for the stops not passed yet.
#include "strelka/CFFMPEG.h"

#include "strelka/CDecoderGate.h"
#include "strelka/CLogHandler.h"
#include "strelka/recordingFileName.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>

namespace {

// What the lag of a busy machine leaves to index is seconds of pictures, which the decoder gets
// through faster than they came since it shows none of them; a decoder stuck beyond this must
// not keep the process from ending.
constexpr std::chrono::seconds kExitWait{10};

// Never destroyed: decoders of streams a caller never stopped live on while the process ends.
struct Decoders {
    std::timed_mutex lock;
    std::set<CFFMPEG*> live;
    std::once_flag exitHandler;
};

Decoders& decoders()
{
    static Decoders* all = new Decoders;
    return *all;
}

} // namespace

int CFFMPEG::addIndex(const std::string& name, uint64_t& number)
{
    auto index = std::make_unique<CIndexFile>(m_logHandler);
    const int error = index->create(recordingFileName::osPath(name));
    if (error != 0)
        return error;
    std::lock_guard<std::mutex> guard(m_indexLock);
    number = ++m_lastRecording;
    m_indexes.emplace(number, std::move(index));
    return 0;
}

int CFFMPEG::openRecordingIndex(const std::string& name, uint64_t& number)
{
    const int error = addIndex(name, number);
    if (error != 0)
        return error;
    // Without a decoder thread nothing is decoded, and no marker would ever be passed.
    if (m_hasDecoderThread)
        queueMarker(PacketKind::RecordingStart, number);
    return 0;
}

void CFFMPEG::closeRecordingIndex(uint64_t number)
{
    if (!m_hasDecoderThread) {
        std::lock_guard<std::mutex> guard(m_indexLock);
        dropIndex(number);
        return;
    }
    queueMarker(PacketKind::RecordingStop, number);
}

void CFFMPEG::queueMarker(PacketKind kind, uint64_t number)
{
    Packet marker;
    marker.kind = kind;
    marker.recording = number;
    std::lock_guard<std::mutex> guard(m_packetLock);
    m_packets.push_back(std::move(marker));
    ++(kind == PacketKind::RecordingStart ? m_queuedStarts : m_queuedStops);
}

int CFFMPEG::writeRecordingHeader(uint64_t number, uint64_t position, uint64_t length)
{
    std::lock_guard<std::mutex> guard(m_indexLock);
    const auto index = m_indexes.find(number);
    if (index == m_indexes.end()) {
        log(m_logHandler, 0, "Error -> no index file opened");
        return RtspLib::RET_INDEX_WRITE;
    }
    return index->second->writeHeader(position, length);
}

void CFFMPEG::beginRecording(uint64_t number)
{
    // The picture still held back belongs to the time before: decoded for its references,
    // then dropped.
    m_decoder.flush([](const AVFrame*) { return true; });
    m_frameCounter = 0;
    // Whatever was decoded before the start is from before it as well.
    cleanupDecodedPictures();
    {
        std::lock_guard<std::mutex> guard(m_indexLock);
        // The sink stops a recording before it starts the next; an index the decoder still
        // fills is closed whole all the same.
        if (m_indexing != 0 && m_indexing != number)
            dropIndex(m_indexing);
        m_indexing = number;
    }
    std::lock_guard<std::mutex> guard(m_packetLock);
    --m_queuedStarts;
}

void CFFMPEG::endRecording(uint64_t number)
{
    {
        std::lock_guard<std::mutex> guard(m_indexLock);
        dropIndex(number);
    }
    {
        std::lock_guard<std::mutex> guard(m_packetLock);
        --m_queuedStops;
    }
    m_stopPassed.notify_all();
}

void CFFMPEG::dropIndex(uint64_t number)
{
    if (m_indexing == number)
        m_indexing = 0;
    const auto index = m_indexes.find(number);
    if (index == m_indexes.end())
        return;
    if (!index->second->close())
        log(m_logHandler, 0, "Error closing index file!");
    m_indexes.erase(index);
}

int CFFMPEG::openIndexFile(const std::string& name)
{
    uint64_t number = 0;
    const int error = addIndex(name, number);
    if (error != 0)
        return error;
    std::lock_guard<std::mutex> guard(m_indexLock);
    if (m_indexing != 0)
        dropIndex(m_indexing);
    m_indexing = number;
    return 0;
}

void CFFMPEG::closeIndexFile()
{
    std::lock_guard<std::mutex> guard(m_indexLock);
    dropIndex(m_indexing);
}

int CFFMPEG::writeIndexHeader(uint64_t position, uint64_t length)
{
    return writeRecordingHeader(m_indexing, position, length);
}

int CFFMPEG::writeIndexEntry(uint64_t frameNumber, int pictureType, uint64_t position,
                             uint64_t length)
{
    std::lock_guard<std::mutex> guard(m_indexLock);
    const auto index = m_indexes.find(m_indexing);
    if (index == m_indexes.end()) {
        log(m_logHandler, 0, "Error -> no index file opened");
        return RtspLib::RET_INDEX_WRITE;
    }
    CIndexEntry entry;
    entry.frameNumber = frameNumber;
    entry.pictureType = pictureType;
    entry.filePosVideo = position;
    entry.fpacketLength = length;
    return index->second->writeEntry(entry);
}

void CFFMPEG::passGate()
{
    const std::shared_ptr<CDecoderGate> gate = CDecoderGate::installed();
    if (!gate)
        return;
    // A close or the process's end never waits for the gate.
    while (!m_finishing && !gate->waitOpen(std::chrono::milliseconds(10))) {
    }
}

void CFFMPEG::registerForExit()
{
    Decoders& all = decoders();
    std::call_once(all.exitHandler, [] { std::atexit(&CFFMPEG::finishStoppedRecordings); });
    std::lock_guard<std::timed_mutex> guard(all.lock);
    all.live.insert(this);
}

void CFFMPEG::unregisterForExit()
{
    Decoders& all = decoders();
    std::lock_guard<std::timed_mutex> guard(all.lock);
    all.live.erase(this);
}

// A caller may stop a recording and end its process at once, the decoder still behind: the
// recording's index is completed before the process goes. The streams themselves run on, as
// the process leaves them.
void CFFMPEG::finishStoppedRecordings()
{
    Decoders& all = decoders();
    const auto deadline = std::chrono::steady_clock::now() + kExitWait;
    std::unique_lock<std::timed_mutex> guard(all.lock, deadline);
    if (!guard)
        return;
    for (CFFMPEG* decoder : all.live)
        decoder->m_finishing = true;
    for (CFFMPEG* decoder : all.live) {
        std::unique_lock<std::mutex> packets(decoder->m_packetLock);
        decoder->m_stopPassed.wait_until(packets, deadline,
                                         [decoder] { return decoder->m_queuedStops == 0; });
    }
}
