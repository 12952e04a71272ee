#include "strelka/CFFMPEG.h"

#include "platform/sys/debugLog.h"
#include "platform/sys/threads.h"
#include "strelka/CLogHandler.h"
#include "strelka/CPictureConverter.h"
#include "strelka/internal/timerResolution.h"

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
    , m_decoder(logHandler)
    , m_splitFields(splitFields)
{
    log(m_logHandler, 30, "\nCFFMPEG::CFFMPEG() called");

    m_timerResolution = timerResolution::begin(m_logHandler, "CFFMPEG::CFFMPEG()");

    try {
        m_decoderThread = std::thread(&CFFMPEG::threadDecode, this);
        m_hasDecoderThread = true;
    } catch (const std::system_error& e) {
        // Without the thread no chunk is decoded; the stream and its recording go on.
        platform::debugLog("strelka", "decoder thread not started: %s", e.what());
    }
    registerForExit();

    m_frequency = m_clock.frequency();
    log(m_logHandler, 30, "CFFMPEG::CFFMPEG() finished");
}

CFFMPEG::~CFFMPEG()
{
    log(m_logHandler, 30, "CFFMPEG::~CFFMPEG() called");
    unregisterForExit();
    m_publisherEnabled = false;
    m_finishing = true;

    {
        std::lock_guard<std::mutex> guard(m_timerLock);
        if (m_timer && !m_clock.deleteTimer(m_timer))
            log(m_logHandler, 0, "Deleting timer queue failed!");
        m_timer = nullptr;
    }
    timerResolution::end(m_timerResolution);

    // The decoder indexes what the recordings still queued need before it ends: a recording
    // stopped, or ended by the stream's close, while the decoder lagged behind keeps every
    // picture.
    m_running = false;
    if (m_decoderThread.joinable())
        m_decoderThread.join();

    {
        std::lock_guard<std::mutex> guard(m_indexLock);
        while (!m_indexes.empty())
            dropIndex(m_indexes.begin()->first);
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
    for (;;) {
        passGate();
        Packet packet;
        bool taken = false;
        {
            std::lock_guard<std::mutex> guard(m_packetLock);
            // Once the stream is gone, what no recording needs is left undecoded.
            if (!m_running && m_indexing == 0 && m_queuedStarts == 0)
                break;
            if (!m_packets.empty()) {
                packet = std::move(m_packets.front());
                m_packets.pop_front();
                taken = true;
            }
        }
        if (!taken) {
            if (!m_running)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            continue;
        }
        switch (packet.kind) {
        case PacketKind::RecordingStart:
            beginRecording(packet.recording);
            break;
        case PacketKind::RecordingStop:
            endRecording(packet.recording);
            break;
        case PacketKind::Chunk:
            decode(packet.data.get(), packet.size, packet.filePosition, true);
            break;
        }
    }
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
    const bool finishing = m_finishing;
    if (updateTiming && !finishing)
        checkTiming(false);

    if (m_indexing != 0 &&
        writeIndexEntry(number, frame->pict_type, filePosition, size) != RtspLib::RET_OK)
        log(m_logHandler, 10, "No index file entry written!");
    // Nobody looks any more: the picture only had to be counted and indexed.
    if (finishing) {
        result = number;
        return true;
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
