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
// Pictures decoded before their numbers came: a stream's display order lags its decoding order
// by 16 pictures at most.
constexpr size_t kMostWaitingForNumber = 32;
// Numbers whose pictures the decoder never gave out (it holds back what a skip or a recovery
// point left incomplete) are let go this many units later.
constexpr uint64_t kNumberKept = 64;

} // namespace

CFFMPEG::CFFMPEG(CLogHandler* logHandler, bool splitFields, CPublisherClock& clock)
    : m_logHandler(logHandler)
    , m_clock(clock)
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
            if (packet.kind == Packet::Kind::Unit) {
                --m_queuedUnits;
                m_queuedBytes -= packet.data.size() + packet.parameterSets.size();
            }
        }
        switch (packet.kind) {
        case Packet::Kind::Restart:
            takeRestart(packet);
            break;
        case Packet::Kind::Numbers:
            takeNumbers(packet.numbers);
            break;
        case Packet::Kind::Unit:
            if (packet.resync) {
                // The pictures before were skipped: the decoder starts afresh at this key
                // picture, with the parameter sets the skipped units may have carried. What it
                // held back is gone, and so are the numbers of what it will never give out.
                m_decoder.forgetPictures();
                m_waitingForNumber.clear();
                m_numberOf.erase(m_numberOf.begin(), m_numberOf.lower_bound(packet.picture));
                try {
                    packet.data.insert(packet.data.begin(), packet.parameterSets.begin(),
                                       packet.parameterSets.end());
                } catch (const std::bad_alloc&) {
                    // The decoder still has the sets it saw last; most streams never change them.
                }
            }
            decodeUnit(packet.data.data(), packet.data.size(), packet.picture, packet.timeBaseNum,
                       packet.timeBaseDen, true);
            break;
        }
    }
}

void CFFMPEG::takeRestart(const Packet& packet)
{
    m_firstPicture = packet.picture;
    m_waitingForNumber.clear();
    m_numberOf.clear();
    // Whatever waits for publication is from before the restart.
    cleanupDecodedPictures();
}

void CFFMPEG::takeNumbers(const Numbers& numbers)
{
    for (const auto& [picture, number] : numbers) {
        if (picture < m_firstPicture)
            continue;
        const auto waiting = m_waitingForNumber.find(picture);
        if (waiting != m_waitingForNumber.end()) {
            queuePictures(number, waiting->second);
            m_waitingForNumber.erase(waiting);
            continue;
        }
        m_numberOf[picture] = number;
    }
}

void CFFMPEG::parse(const CAccessUnitParser::Chunk& chunk,
                    const CAccessUnitParser::UnitHandler& onUnit, Numbers& numbers)
{
    m_units.feed(
        chunk,
        [&](const CAccessUnitParser::Unit& unit) {
            if (unit.picture != 0 && !unit.secondField &&
                unit.presentationTime != CAccessUnitParser::kNoTime) {
                m_presentationRate.add(unit.presentationTime);
                m_presentationPeriod = m_presentationRate.period();
            }
            onUnit(unit);
        },
        [&](const CAccessUnitParser::Picture& picture) { takePicture(picture, numbers); });
}

void CFFMPEG::takePicture(const CAccessUnitParser::Picture& picture, Numbers& numbers)
{
    // Begun before a restart: it belongs to the time before, numbered and indexed with neither.
    if (picture.epoch != m_units.epoch())
        return;
    m_unnumbered[picture.id] = {picture.pictureType, picture.recorded, picture.position,
                                picture.length, picture.epoch};
    CPictureNumbering::Picture shown;
    shown.id = picture.id;
    shown.newSequence = picture.newSequence;
    shown.pictureOrderCount = picture.pictureOrderCount;
    shown.reorderDepth = picture.reorderDepth;
    m_numbering.add(shown, [&](uint64_t id, uint64_t number) { numbered(id, number, numbers); });
}

void CFFMPEG::numbered(uint64_t picture, uint64_t number, Numbers& numbers)
{
    const auto found = m_unnumbered.find(picture);
    if (found != m_unnumbered.end()) {
        const Unnumbered shown = found->second;
        m_unnumbered.erase(found);
        if (m_skippedUnnumbered.erase(picture))
            log(m_logHandler, 12, "### Picture discarded! -> %llu",
                static_cast<unsigned long long>(number));
        if (m_index && shown.epoch == m_indexEpoch &&
            writeEntryLocked(number, shown.pictureType, shown.recorded ? shown.position : 0,
                             shown.length) != RtspLib::RET_OK)
            log(m_logHandler, 10, "No index file entry written!");
    }
    m_recentNumbers[picture] = number;
    while (m_recentNumbers.size() > kRecentNumbers)
        m_recentNumbers.erase(m_recentNumbers.begin());
    numbers.emplace_back(picture, number);
}

uint64_t CFFMPEG::decode(const uint8_t* data, uint32_t size, uint64_t filePosition,
                         bool updateTiming)
{
    if (!data)
        return 0;
    m_lastQueued = 0;
    Numbers numbers;
    std::lock_guard<std::mutex> guard(m_indexLock);
    CAccessUnitParser::Chunk chunk;
    chunk.data = data;
    chunk.size = size;
    chunk.position = filePosition;
    chunk.recorded = true;
    parse(
        chunk,
        [&](const CAccessUnitParser::Unit& unit) {
            decodeUnit(unit.data, unit.size, unit.picture, unit.timeBaseNum, unit.timeBaseDen,
                       updateTiming);
        },
        numbers);
    takeNumbers(numbers);
    return m_lastQueued;
}

void CFFMPEG::takeChunk(const uint8_t* data, uint32_t size, uint64_t filePosition,
                        bool decoding, bool recorded, int64_t presentationTime)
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
    CAccessUnitParser::Chunk chunk;
    chunk.data = data;
    chunk.size = size;
    chunk.position = filePosition;
    chunk.recorded = recorded;
    chunk.presentationTime = presentationTime;
    Numbers numbers;
    parse(
        chunk,
        [&](const CAccessUnitParser::Unit& unit) {
            if (decoding)
                queueUnit(unit);
        },
        numbers);
    queueNumbers(std::move(numbers), false, 0);
}

void CFFMPEG::takeParameterSetBlock(const uint8_t* data, uint32_t size, bool decoding)
{
    takeChunk(data, size, 0, decoding, false);
}

void CFFMPEG::restartNumbering()
{
    std::lock_guard<std::mutex> guard(m_indexLock);
    // The pictures before are numbered as the time before: none goes into an index opened for
    // what begins here.
    const bool indexing = m_index != nullptr;
    m_indexEpoch = kNoEpoch;
    Numbers numbers;
    m_units.restart([&](const CAccessUnitParser::Picture& picture) { takePicture(picture, numbers); });
    m_numbering.flush([&](uint64_t id, uint64_t number) { numbered(id, number, numbers); });
    m_numbering.restart();
    m_unnumbered.clear();
    if (indexing)
        m_indexEpoch = m_units.epoch();
    // Their pictures are of no use to the decoder thread any more: the restart drops them.
    queueNumbers({}, true, m_units.nextSerial());
}

void CFFMPEG::queueNumbers(Numbers numbers, bool restart, uint64_t firstAfter)
{
    if (!m_hasDecoderThread || (numbers.empty() && !restart))
        return;
    {
        std::lock_guard<std::mutex> guard(m_packetLock);
        // Waiting for a key picture, the decoder will give out none of these pictures.
        if (!restart && m_skipToKey)
            return;
        Packet packet;
        packet.kind = restart ? Packet::Kind::Restart : Packet::Kind::Numbers;
        packet.picture = firstAfter;
        packet.numbers = std::move(numbers);
        m_packets.push_back(std::move(packet));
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
    // A field's second unit shares its picture with the one before; a unit without a slice has
    // none. A picture is numbered once its place in display order is certain, which may come
    // after the skip: it is told then.
    uint64_t last = 0;
    for (uint64_t picture : dropped) {
        if (picture == last || picture == 0)
            continue;
        last = picture;
        const auto known = m_recentNumbers.find(picture);
        if (known != m_recentNumbers.end()) {
            log(m_logHandler, 12, "### Picture discarded! -> %llu",
                static_cast<unsigned long long>(known->second));
            continue;
        }
        m_skippedUnnumbered.insert(picture);
        while (m_skippedUnnumbered.size() > kRecentNumbers)
            m_skippedUnnumbered.erase(m_skippedUnnumbered.begin());
    }
}

void CFFMPEG::skipAhead(std::vector<uint64_t>& dropped)
{
    // The newest key picture with something before it to skip.
    auto key = m_packets.end();
    bool unitBefore = false;
    for (auto it = m_packets.begin(); it != m_packets.end(); ++it) {
        if (it->kind != Packet::Kind::Unit)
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
    // Restarts stay where they are: the pictures before them belong to the time before. The
    // numbers go with the units: the decoder restarts at a key picture and gives out none of the
    // pictures before it.
    std::deque<Packet> kept;
    for (auto it = m_packets.begin(); it != m_packets.end(); ++it) {
        if (it == before) {
            std::move(it, m_packets.end(), std::back_inserter(kept));
            break;
        }
        if (it->kind == Packet::Kind::Restart) {
            kept.push_back(std::move(*it));
            continue;
        }
        if (it->kind != Packet::Kind::Unit)
            continue;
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

void CFFMPEG::decodeUnit(const uint8_t* data, size_t size, uint64_t picture, int timeBaseNum,
                         int timeBaseDen, bool updateTiming)
{
    if (!m_decoder.isOpen())
        return;
    m_latestUnit = std::max(m_latestUnit, picture);
    m_decoder.takeTimeBase(timeBaseNum, timeBaseDen);
    m_decoder.decodeAccessUnit(data, size, static_cast<int64_t>(picture),
                               [&](const AVFrame* frame, int64_t tag) {
                                   return takeFrame(frame, tag, updateTiming);
                               });
    if (m_decodedPictures > kWarmUpPictures)
        m_ready = true;
    // Numbers of pictures the decoder never gave out.
    if (m_latestUnit > kNumberKept)
        m_numberOf.erase(m_numberOf.begin(), m_numberOf.lower_bound(m_latestUnit - kNumberKept));
}

bool CFFMPEG::takeFrame(const AVFrame* frame, int64_t tag, bool updateTiming)
{
    ++m_decodedPictures;
    if (updateTiming && !m_stopping)
        checkTiming(false);
    // A picture begun before the latest restart belongs to the time before.
    if (tag <= 0 || static_cast<uint64_t>(tag) < m_firstPicture)
        return true;
    const uint64_t picture = static_cast<uint64_t>(tag);

    CPictureConverter::Pictures pictures;
    switch (m_converter.convert(frame, m_splitFields, 0, pictures)) {
    case CPictureConverter::Result::Ok:
        break;
    case CPictureConverter::Result::PictureAllocationFailed:
        log(m_logHandler, 0, "memory allocation for decoding picture failed! ");
        return false;
    case CPictureConverter::Result::FieldAllocationFailed:
        // Half a frame is never published: the frame is dropped.
        log(m_logHandler, 10, "memory allocation for field picture failed! ");
        return true;
    case CPictureConverter::Result::ScalerFailed:
        platform::debugLog("strelka", "picture %llu: no scaler for %dx%d format %d",
                           static_cast<unsigned long long>(picture), frame->width,
                           frame->height, frame->format);
        return true;
    }

    const auto known = m_numberOf.find(picture);
    if (known != m_numberOf.end()) {
        const uint64_t number = known->second;
        m_numberOf.erase(known);
        queuePictures(number, pictures);
        return true;
    }
    // Its place in display order is not certain yet: the pictures after it in the stream tell.
    m_waitingForNumber[picture] = std::move(pictures);
    while (m_waitingForNumber.size() > kMostWaitingForNumber)
        m_waitingForNumber.erase(m_waitingForNumber.begin());
    return true;
}

void CFFMPEG::queuePictures(uint64_t number, CPictureConverter::Pictures& pictures)
{
    std::vector<uint64_t> discarded;
    {
        std::lock_guard<std::mutex> guard(m_pictureLock);
        for (size_t i = 0; i < pictures.size(); ++i) {
            const CPictureKey key{number, static_cast<int>(i)};
            if (!pictures[i] || m_pictures.count(key))
                continue;
            pictures[i]->frameNumber = number;
            m_pictures.emplace(key, std::move(pictures[i]));
        }
        while (m_pictures.size() > kMaxQueuedPictures) {
            const uint64_t oldest = m_pictures.begin()->first.frameNumber;
            if (discarded.empty() || discarded.back() != oldest)
                discarded.push_back(oldest);
            m_pictures.erase(m_pictures.begin());
        }
    }
    m_lastQueued = number;
    for (uint64_t dropped : discarded)
        log(m_logHandler, 12, "### Picture discarded! -> %llu",
            static_cast<unsigned long long>(dropped));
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
        // The index before takes its last pictures with it.
        Numbers numbers;
        if (m_index)
            m_numbering.flush([&](uint64_t id, uint64_t number) { numbered(id, number, numbers); });
        queueNumbers(std::move(numbers), false, 0);
        before = std::move(m_index);
        m_index = std::move(index);
        m_indexEpoch = m_units.epoch();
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
        // The recording ends here: its pictures still waiting for their place in display order
        // take it now, since nothing after the end is in the recording.
        Numbers numbers;
        if (m_index)
            m_numbering.flush([&](uint64_t id, uint64_t number) { numbered(id, number, numbers); });
        queueNumbers(std::move(numbers), false, 0);
        closing = std::move(m_index);
        m_indexEpoch = kNoEpoch;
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
