#include "strelka/CFFMPEG.h"

#include "platform/sys/debugLog.h"
#include "platform/sys/threads.h"
#include "strelka/CDecoderGate.h"
#include "strelka/CLogHandler.h"
#include "strelka/CPictureConverter.h"
#include "strelka/CRecordingCloser.h"
#include "strelka/internal/timerResolution.h"
#include "strelka/recordingFileName.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <chrono>
#include <iterator>
#include <new>
#include <system_error>
#include <vector>

namespace {

// Pictures decoded before publication starts: about ten pictures of delay absorb the jitter
// of the network.
constexpr uint64_t kWarmUpPictures = 10;

} // namespace

CFFMPEG::CFFMPEG(CLogHandler* logHandler, bool splitFields, CPublisherClock& clock)
    : m_logHandler(logHandler)
    , m_clock(clock)
    , m_units(logHandler)
    , m_decoder(logHandler)
    , m_splitFields(splitFields)
{
    log(m_logHandler, 30, "\nCFFMPEG::CFFMPEG() called");

    m_timerResolution = timerResolution::begin(m_logHandler, "CFFMPEG::CFFMPEG()");

    try {
        m_decoderThread = std::thread(&CFFMPEG::threadDecode, this);
        m_hasDecoderThread = true;
    } catch (const std::system_error& e) {
        // Without the thread no unit is decoded; the stream and its recording go on.
        platform::debugLog("strelka", "decoder thread not started: %s", e.what());
    }

    m_frequency = m_clock.frequency();
    log(m_logHandler, 30, "CFFMPEG::CFFMPEG() finished");
}

CFFMPEG::~CFFMPEG()
{
    log(m_logHandler, 30, "CFFMPEG::~CFFMPEG() called");
    m_publisherEnabled = false;
    m_stopping = true;

    {
        std::lock_guard<std::mutex> guard(m_timerLock);
        if (m_timer && !m_clock.deleteTimer(m_timer))
            log(m_logHandler, 0, "Deleting timer queue failed!");
        m_timer = nullptr;
    }
    timerResolution::end(m_timerResolution);

    // What is still queued is only shown, and nobody looks any more: the thread ends after the
    // unit it decodes now.
    {
        std::lock_guard<std::mutex> guard(m_packetLock);
        m_running = false;
    }
    m_work.notify_all();
    if (m_decoderThread.joinable())
        m_decoderThread.join();

    closeIndexFile();
    cleanupDecodedPictures();
    {
        std::lock_guard<std::mutex> guard(m_packetLock);
        m_packets.clear();
    }

    m_decoder.close();
    log(m_logHandler, 30, "CFFMPEG::~CFFMPEG() finished");
}

int CFFMPEG::initCodec()
{
    const int result = m_decoder.open();
    m_timing = m_decoder.initialTiming();
    return result;
}

void CFFMPEG::passGate()
{
    const std::shared_ptr<CDecoderGate> gate = CDecoderGate::installed();
    if (!gate)
        return;
    // A close never waits for the gate.
    while (!m_stopping && !gate->waitOpen(std::chrono::milliseconds(10))) {
    }
}

void CFFMPEG::threadDecode()
{
    // As high as the system lets it: a late picture is a dropped one. Without the privilege to
    // raise it the thread decodes at the normal priority all the same.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    m_decoderPriority = GetThreadPriority(GetCurrentThread());
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(m_packetLock);
            m_work.wait(guard, [this] { return !m_running || !m_packets.empty(); });
        }
        passGate();
        Packet packet;
        {
            std::lock_guard<std::mutex> guard(m_packetLock);
            if (!m_running)
                break;
            // A skip ahead may have emptied the queue while the gate held the thread.
            if (m_packets.empty())
                continue;
            packet = std::move(m_packets.front());
            m_packets.pop_front();
            if (!packet.restart) {
                --m_queuedUnits;
                m_queuedBytes -= packet.data.size() + packet.parameterSets.size();
            }
        }
        if (packet.restart) {
            m_frameCounter = 0;
            // Whatever waits for publication is from before the restart.
            cleanupDecodedPictures();
            continue;
        }
        if (packet.resync) {
            // The pictures before were skipped: the decoder starts afresh at this key picture,
            // which keeps the number the index gives it, with the parameter sets the skipped
            // units may have carried.
            m_decoder.forgetPictures();
            m_frameCounter = packet.picture - 1;
            try {
                packet.data.insert(packet.data.begin(), packet.parameterSets.begin(),
                                   packet.parameterSets.end());
            } catch (const std::bad_alloc&) {
                // The decoder still has the sets it saw last; most streams never change them.
            }
        }
        decodeUnit(packet.data.data(), packet.data.size(), packet.timeBaseNum,
                   packet.timeBaseDen, true);
    }
}

void CFFMPEG::parse(const uint8_t* data, uint32_t size, uint64_t filePosition,
                    const CAccessUnitParser::UnitHandler& onUnit)
{
    m_units.feed(data, size, onUnit, [&](uint64_t picture, int pictureType) {
        if (m_index &&
            writeEntryLocked(picture, pictureType, filePosition, size) != RtspLib::RET_OK)
            log(m_logHandler, 10, "No index file entry written!");
    });
}

uint64_t CFFMPEG::decode(const uint8_t* data, uint32_t size, uint64_t filePosition,
                         bool updateTiming)
{
    if (!data)
        return 0;
    uint64_t result = 0;
    std::lock_guard<std::mutex> guard(m_indexLock);
    parse(data, size, filePosition, [&](const CAccessUnitParser::Unit& unit) {
        if (const uint64_t decoded = decodeUnit(unit.data, unit.size, unit.timeBaseNum,
                                                unit.timeBaseDen, updateTiming))
            result = decoded;
    });
    return result;
}

void CFFMPEG::takeChunk(const uint8_t* data, uint32_t size, uint64_t filePosition,
                        bool decoding)
{
    if (!data)
        return;
    if (!decoding) {
        // What is decoded again begins at a key picture.
        std::lock_guard<std::mutex> guard(m_packetLock);
        m_skipToKey = true;
    }
    std::lock_guard<std::mutex> guard(m_indexLock);
    m_decoding = decoding;
    parse(data, size, filePosition, [&](const CAccessUnitParser::Unit& unit) {
        if (decoding)
            queueUnit(unit);
    });
}

void CFFMPEG::restartNumbering()
{
    std::lock_guard<std::mutex> guard(m_indexLock);
    // The unfinished picture still goes to the decoder: the pictures after it may refer to it.
    m_units.restart(
        [this](const CAccessUnitParser::Unit& unit) {
            if (m_decoding)
                queueUnit(unit);
        },
        [](uint64_t, int) {});
    if (!m_hasDecoderThread)
        return;
    {
        std::lock_guard<std::mutex> packets(m_packetLock);
        Packet restart;
        restart.restart = true;
        m_packets.push_back(std::move(restart));
    }
    m_work.notify_one();
}

void CFFMPEG::queueUnit(const CAccessUnitParser::Unit& unit)
{
    // Without the thread nothing would ever take the units.
    if (!m_hasDecoderThread)
        return;
    std::vector<uint64_t> dropped;
    {
        std::lock_guard<std::mutex> guard(m_packetLock);
        const bool resync = m_skipToKey;
        if (m_skipToKey && !unit.key) {
            dropped.push_back(unit.picture);
        } else {
            try {
                Packet packet;
                packet.data.assign(unit.data, unit.data + unit.size);
                if (unit.key)
                    packet.parameterSets.assign(unit.parameterSets,
                                                unit.parameterSets + unit.parameterSetsSize);
                packet.picture = unit.picture;
                packet.key = unit.key;
                packet.resync = resync;
                packet.timeBaseNum = unit.timeBaseNum;
                packet.timeBaseDen = unit.timeBaseDen;
                const size_t bytes = packet.data.size() + packet.parameterSets.size();
                m_packets.push_back(std::move(packet));
                m_queuedBytes += bytes;
                ++m_queuedUnits;
                m_skipToKey = false;
            } catch (const std::bad_alloc&) {
                // A unit missing from the decoder breaks what follows it up to a key picture.
                m_skipToKey = true;
                dropped.push_back(unit.picture);
            }
            while (m_queuedUnits > kMaxQueuedUnits || m_queuedBytes > kMaxQueuedBytes)
                skipAhead(dropped);
        }
    }
    m_work.notify_one();
    logDropped(dropped);
}

void CFFMPEG::logDropped(const std::vector<uint64_t>& dropped)
{
    // A field's second unit, or a unit without a picture, shares its number with the one before;
    // a unit before any picture has none.
    uint64_t last = 0;
    for (uint64_t number : dropped) {
        if (number == last || number == 0)
            continue;
        last = number;
        log(m_logHandler, 12, "### Picture discarded! -> %llu",
            static_cast<unsigned long long>(number));
    }
}

void CFFMPEG::skipAhead(std::vector<uint64_t>& dropped)
{
    // The newest key picture with something before it to skip.
    auto key = m_packets.end();
    bool unitBefore = false;
    for (auto it = m_packets.begin(); it != m_packets.end(); ++it) {
        if (it->restart)
            continue;
        if (it->key && unitBefore)
            key = it;
        unitBefore = true;
    }
    if (key == m_packets.end()) {
        // None queued: the decoder waits for the next one that comes.
        dropQueued(m_packets.end(), dropped);
        m_skipToKey = true;
        return;
    }
    key->resync = true;
    dropQueued(key, dropped);
}

void CFFMPEG::dropQueued(std::deque<Packet>::iterator before, std::vector<uint64_t>& dropped)
{
    // Restarts stay where they are: the numbers after them count from 1.
    std::deque<Packet> kept;
    for (auto it = m_packets.begin(); it != m_packets.end(); ++it) {
        if (it == before) {
            std::move(it, m_packets.end(), std::back_inserter(kept));
            break;
        }
        if (it->restart) {
            kept.push_back(std::move(*it));
            continue;
        }
        dropped.push_back(it->picture);
        --m_queuedUnits;
        m_queuedBytes -= it->data.size() + it->parameterSets.size();
    }
    m_packets.swap(kept);
}

size_t CFFMPEG::queuedPictures() const
{
    std::lock_guard<std::mutex> guard(m_pictureLock);
    return m_pictures.size();
}

size_t CFFMPEG::queuedUnits() const
{
    std::lock_guard<std::mutex> guard(m_packetLock);
    return m_queuedUnits;
}

size_t CFFMPEG::queuedBytes() const
{
    std::lock_guard<std::mutex> guard(m_packetLock);
    return m_queuedBytes;
}

void CFFMPEG::setFrameCallback(RtspLib::_cbFrame callback, void* user)
{
    std::lock_guard<std::mutex> guard(m_pictureLock);
    m_cbFrame = callback;
    m_cbFrameUser = user;
}

uint64_t CFFMPEG::decodeUnit(const uint8_t* data, size_t size, int timeBaseNum, int timeBaseDen,
                             bool updateTiming)
{
    if (!m_decoder.isOpen())
        return 0;
    m_decoder.takeTimeBase(timeBaseNum, timeBaseDen);
    uint64_t result = 0;
    const bool whole = m_decoder.decodeAccessUnit(data, size, [&](const AVFrame* frame) {
        return takeFrame(frame, updateTiming, result);
    });
    if (!whole)
        return 0;
    if (m_frameCounter > kWarmUpPictures)
        m_ready = true;
    return result;
}

bool CFFMPEG::takeFrame(const AVFrame* frame, bool updateTiming, uint64_t& result)
{
    const uint64_t number = ++m_frameCounter;
    if (updateTiming && !m_stopping)
        checkTiming(false);

    CPictureConverter::Pictures pictures;
    switch (m_converter.convert(frame, m_splitFields, number, pictures)) {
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
                           static_cast<unsigned long long>(number), frame->width,
                           frame->height, frame->format);
        result = 0;
        return true;
    }

    result = number;
    std::lock_guard<std::mutex> guard(m_pictureLock);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const CPictureKey key{number, static_cast<int>(i)};
        if (m_pictures.count(key)) {
            result = 0;
            continue;
        }
        m_pictures.emplace(key, std::move(pictures[i]));
    }
    return true;
}

int CFFMPEG::openIndexFile(const std::string& name)
{
    auto index = std::make_unique<CIndexFile>(m_logHandler);
    const int error = index->create(recordingFileName::osPath(name));
    if (error != 0)
        return error;
    std::unique_ptr<CIndexFile> before;
    {
        std::lock_guard<std::mutex> guard(m_indexLock);
        before = std::move(m_index);
        m_index = std::move(index);
    }
    if (before) {
        std::shared_ptr<CIndexFile> closing(std::move(before));
        CRecordingCloser::close([closing] { return closing->close(); }, m_logHandler,
                                "Error closing index file!");
    }
    return 0;
}

void CFFMPEG::closeIndexFile()
{
    std::shared_ptr<CIndexFile> closing;
    {
        std::lock_guard<std::mutex> guard(m_indexLock);
        closing = std::move(m_index);
    }
    if (closing)
        CRecordingCloser::close([closing] { return closing->close(); }, m_logHandler,
                                "Error closing index file!");
}

int CFFMPEG::writeIndexHeader(uint64_t position, uint64_t length)
{
    std::lock_guard<std::mutex> guard(m_indexLock);
    if (!m_index) {
        log(m_logHandler, 0, "Error -> no index file opened");
        return RtspLib::RET_INDEX_WRITE;
    }
    return m_index->writeHeader(position, length);
}

int CFFMPEG::writeIndexEntry(uint64_t frameNumber, int pictureType, uint64_t position,
                             uint64_t length)
{
    std::lock_guard<std::mutex> guard(m_indexLock);
    return writeEntryLocked(frameNumber, pictureType, position, length);
}

int CFFMPEG::writeEntryLocked(uint64_t frameNumber, int pictureType, uint64_t position,
                              uint64_t length)
{
    if (!m_index) {
        log(m_logHandler, 0, "Error -> no index file opened");
        return RtspLib::RET_INDEX_WRITE;
    }
    CIndexEntry entry;
    entry.frameNumber = frameNumber;
    entry.pictureType = pictureType;
    entry.filePosVideo = position;
    entry.fpacketLength = length;
    return m_index->writeEntry(entry);
}
