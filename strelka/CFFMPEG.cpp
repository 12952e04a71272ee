#include "strelka/CFFMPEG.h"

#include "platform/sys/debugLog.h"
#include "strelka/CLogHandler.h"
#include "strelka/CPictureConverter.h"
#include "strelka/recordingFileName.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <algorithm>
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
    , m_splitFields(splitFields)
{
    log(m_logHandler, 30, "\nCFFMPEG::CFFMPEG() called");

    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) {
        log(m_logHandler, 0, "CFFMPEG::CFFMPEG() -> timeGetDevCaps() failed");
    } else {
        m_timerResolution = std::min(std::max(1u, caps.wPeriodMin), caps.wPeriodMax);
        timeBeginPeriod(m_timerResolution);
        log(m_logHandler, 20, "CFFMPEG::CFFMPEG() -> min=%d, max=%d, period=%d",
            static_cast<int>(caps.wPeriodMin), static_cast<int>(caps.wPeriodMax),
            static_cast<int>(m_timerResolution));
    }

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
    if (m_timerResolution)
        timeEndPeriod(m_timerResolution);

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

    avcodec_free_context(&m_c);
    if (m_parser)
        av_parser_close(m_parser);
    m_parser = nullptr;
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    log(m_logHandler, 30, "CFFMPEG::~CFFMPEG() finished");
}

int CFFMPEG::initCodec()
{
    av_log_set_level(AV_LOG_WARNING);

    m_codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!m_codec) {
        log(m_logHandler, 0, "Codec not found");
        return -1;
    }
    m_c = avcodec_alloc_context3(m_codec);
    if (!m_c) {
        log(m_logHandler, 0, "Could not open codec");
        return -1;
    }
#if FF_API_FLAG_TRUNCATED
    if (m_codec->capabilities & AV_CODEC_CAP_TRUNCATED)
        m_c->flags |= AV_CODEC_FLAG_TRUNCATED;
#endif
    m_time_base = {m_c->time_base.num, m_c->time_base.den};
    m_ticks_per_frame = m_c->ticks_per_frame;

    int result = 0;
    if (avcodec_open2(m_c, m_codec, nullptr) < 0) {
        log(m_logHandler, 0, "Could not open codec");
        avcodec_free_context(&m_c);
        result = -1;
    }
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_frame || !m_packet) {
        log(m_logHandler, 0, "Could not allocate video frame");
        result = -1;
    }
    m_parser = av_parser_init(AV_CODEC_ID_H264);
    if (!m_parser) {
        log(m_logHandler, 0, "Could not init av parser");
        result = -1;
    }
    return result;
}

void CFFMPEG::threadDecode()
{
    while (m_running) {
        Packet packet;
        {
            std::lock_guard<std::mutex> guard(m_packetLock);
            if (!m_packets.empty()) {
                packet = std::move(m_packets.front());
                m_packets.pop_front();
            }
        }
        if (!packet.data) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            continue;
        }
        decode(packet.data.get(), packet.size, packet.filePosition, true);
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

void CFFMPEG::setFrameCallback(RtspLib::_cbFrame callback, void* user)
{
    std::lock_guard<std::mutex> guard(m_pictureLock);
    m_cbFrame = callback;
    m_cbFrameUser = user;
}

uint64_t CFFMPEG::decode(const uint8_t* data, uint32_t size, uint64_t filePosition,
                         bool updateTiming)
{
    if (!m_c || !m_frame || !m_packet || !m_parser || !data)
        return 0;
    // The parser reads a little past the end of its input: it gets a padded copy.
    m_input.assign(data, data + size);
    m_input.resize(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    data = m_input.data();
    const uint32_t chunkSize = size;
    uint64_t result = 0;
    while (size > 0) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used = av_parser_parse2(m_parser, m_c, &out, &outSize, data,
                                          static_cast<int>(size), AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0);
        if (used < 0 || (used == 0 && outSize == 0))
            break;
        data += used;
        size -= static_cast<uint32_t>(used);
        if (outSize <= 0)
            continue;

        m_packet->data = out;
        m_packet->size = outSize;
        // The decoder takes a packet whole or not at all.
        if (avcodec_send_packet(m_c, m_packet) < 0) {
            log(m_logHandler, 0, "Error decoding");
            continue;
        }
        while (avcodec_receive_frame(m_c, m_frame) == 0) {
            const bool goOn = takeFrame(filePosition, chunkSize, updateTiming, result);
            av_frame_unref(m_frame);
            if (!goOn)
                return 0;
        }
    }
    if (m_frameCounter > kWarmUpPictures)
        m_ready = true;
    return result;
}

bool CFFMPEG::takeFrame(uint64_t filePosition, uint32_t size, bool updateTiming,
                        uint64_t& result)
{
    const uint64_t number = ++m_frameCounter;
    if (updateTiming)
        checkTiming(false);

    bool indexOpen;
    {
        std::lock_guard<std::mutex> guard(m_indexLock);
        indexOpen = m_indexFile.isOpen();
    }
    if (indexOpen &&
        writeIndexEntry(number, m_frame->pict_type, filePosition, size) != RtspLib::RET_OK)
        log(m_logHandler, 10, "No index file entry written!");

    std::vector<std::unique_ptr<CPictureRecord>> pictures;
    switch (CPictureConverter::convert(m_frame, m_splitFields, number, pictures)) {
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
                           static_cast<unsigned long long>(number), m_frame->width,
                           m_frame->height, m_frame->format);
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
