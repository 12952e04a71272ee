#include "strelka/CFFMPEG.h"

#include "platform/sys/debugLog.h"
#include "platform/sys/threads.h"
#include "strelka/CLogHandler.h"
#include "strelka/CPictureConverter.h"
#include "strelka/internal/timerResolution.h"
#include "strelka/recordingFileName.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <chrono>
#include <cstring>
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
    , m_indexFile(logHandler)
    , m_decoder(logHandler)
    , m_splitFields(splitFields)
{
    log(m_logHandler, 30, "\nCFFMPEG::CFFMPEG() called");

    m_timerResolution = timerResolution::begin(m_logHandler, "CFFMPEG::CFFMPEG()");

    try {
        m_decoderThread = std::thread(&CFFMPEG::threadDecode, this);
    } catch (const std::system_error& e) {
        // Without the thread no chunk is decoded; the stream and its recording go on.
        m_running = false;
        platform::debugLog("strelka", "decoder thread not started: %s", e.what());
    }

    m_frequency = m_clock.frequency();
    log(m_logHandler, 30, "CFFMPEG::CFFMPEG() finished");
}

CFFMPEG::~CFFMPEG()
{
    log(m_logHandler, 30, "CFFMPEG::~CFFMPEG() called");
    m_publisherEnabled = false;
    m_running = false;

    {
        std::lock_guard<std::mutex> guard(m_timerLock);
        if (m_timer && !m_clock.deleteTimer(m_timer))
            log(m_logHandler, 0, "Deleting timer queue failed!");
        m_timer = nullptr;
    }
    timerResolution::end(m_timerResolution);

    if (m_decoderThread.joinable())
        m_decoderThread.join();

    {
        std::lock_guard<std::mutex> guard(m_indexLock);
        if (!m_indexFile.close())
            log(m_logHandler, 0, "Error closing index file!");
    }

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

void CFFMPEG::threadDecode()
{
    // As high as the system lets it: a late picture is a dropped one. Without the privilege to
    // raise it the thread decodes at the normal priority all the same.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    m_decoderPriority = GetThreadPriority(GetCurrentThread());
    while (m_running) {
        Packet packet;
        {
            std::lock_guard<std::mutex> guard(m_packetLock);
            if (!m_packets.empty()) {
                packet = std::move(m_packets.front());
                m_packets.pop_front();
            }
        }
        if (packet.recordingStart) {
            beginRecording();
            continue;
        }
        if (!packet.data) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            continue;
        }
        decode(packet.data.get(), packet.size, packet.filePosition, true);
    }
}

int CFFMPEG::openRecordingIndex(const std::string& name)
{
    {
        std::lock_guard<std::mutex> guard(m_indexLock);
        const int error = m_indexFile.create(recordingFileName::osPath(name));
        if (error != 0)
            return error;
        // Opened and held in one step: a picture the decoder still has of the time before
        // would otherwise be indexed into the new recording, pointing into another file.
        m_awaitingRecordingStart = true;
    }
    Packet marker;
    marker.recordingStart = true;
    std::lock_guard<std::mutex> guard(m_packetLock);
    m_packets.push_back(std::move(marker));
    return 0;
}

void CFFMPEG::beginRecording()
{
    // The picture still held back belongs to the time before: decoded for its references,
    // then dropped.
    m_decoder.flush([](const AVFrame*) { return true; });
    m_frameCounter = 0;
    // Whatever came in since the start was asked for is from before it as well.
    cleanupDecodedPictures();
    std::lock_guard<std::mutex> guard(m_indexLock);
    m_awaitingRecordingStart = false;
}

void CFFMPEG::pushPacket(const uint8_t* data, uint32_t size, uint64_t filePosition)
{
    Packet packet;
    packet.data.reset(new (std::nothrow) uint8_t[size]);
    if (!packet.data)
        return;
    std::memcpy(packet.data.get(), data, size);
    packet.size = size;
    packet.filePosition = filePosition;
    std::lock_guard<std::mutex> guard(m_packetLock);
    m_packets.push_back(std::move(packet));
}

size_t CFFMPEG::queuedPictures() const
{
    std::lock_guard<std::mutex> guard(m_pictureLock);
    return m_pictures.size();
}

void CFFMPEG::setFrameCallback(RtspLib::_cbFrame callback, void* user)
{
    std::lock_guard<std::mutex> guard(m_pictureLock);
    m_cbFrame = callback;
    m_cbFrameUser = user;
}

uint64_t CFFMPEG::decode(const uint8_t* data, uint32_t size, uint64_t filePosition,
                         bool updateTiming)
{
    if (!m_decoder.isOpen() || !data)
        return 0;
    uint64_t result = 0;
    const bool whole = m_decoder.decode(data, size, [&](const AVFrame* frame) {
        return takeFrame(frame, filePosition, size, updateTiming, result);
    });
    if (!whole)
        return 0;
    if (m_frameCounter > kWarmUpPictures)
        m_ready = true;
    return result;
}

bool CFFMPEG::takeFrame(const AVFrame* frame, uint64_t filePosition, uint32_t size,
                        bool updateTiming, uint64_t& result)
{
    const uint64_t number = ++m_frameCounter;
    if (updateTiming)
        checkTiming(false);

    {
        std::lock_guard<std::mutex> guard(m_indexLock);
        if (m_indexFile.isOpen() && !m_awaitingRecordingStart) {
            CIndexEntry entry;
            entry.frameNumber = number;
            entry.pictureType = frame->pict_type;
            entry.filePosVideo = filePosition;
            entry.fpacketLength = size;
            if (m_indexFile.writeEntry(entry) != RtspLib::RET_OK)
                log(m_logHandler, 10, "No index file entry written!");
        }
    }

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
    std::lock_guard<std::mutex> guard(m_indexLock);
    return m_indexFile.create(recordingFileName::osPath(name));
}

void CFFMPEG::closeIndexFile()
{
    std::lock_guard<std::mutex> guard(m_indexLock);
    if (!m_indexFile.close())
        log(m_logHandler, 0, "Error closing index file!");
}

int CFFMPEG::writeIndexHeader(uint64_t position, uint64_t length)
{
    std::lock_guard<std::mutex> guard(m_indexLock);
    return m_indexFile.writeHeader(position, length);
}

int CFFMPEG::writeIndexEntry(uint64_t frameNumber, int pictureType, uint64_t position,
                             uint64_t length)
{
    std::lock_guard<std::mutex> guard(m_indexLock);
    CIndexEntry entry;
    entry.frameNumber = frameNumber;
    entry.pictureType = pictureType;
    entry.filePosVideo = position;
    entry.fpacketLength = length;
    return m_indexFile.writeEntry(entry);
}
