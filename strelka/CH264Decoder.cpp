#include "strelka/CH264Decoder.h"

#include "strelka/CLogHandler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

CH264Decoder::CH264Decoder(const CLogHandler* log)
    : m_log(log)
{
}

CH264Decoder::~CH264Decoder()
{
    close();
}

void CH264Decoder::close()
{
    avcodec_free_context(&m_c);
    if (m_parser)
        av_parser_close(m_parser);
    m_parser = nullptr;
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    m_input = {};
}

bool CH264Decoder::isOpen() const
{
    return m_c && m_frame && m_packet && m_parser;
}

int CH264Decoder::open()
{
    close();
    av_log_set_level(AV_LOG_WARNING);

    m_codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!m_codec) {
        log(m_log, 0, "Codec not found");
        return -1;
    }
    m_c = avcodec_alloc_context3(m_codec);
    if (!m_c) {
        log(m_log, 0, "Could not open codec");
        return -1;
    }
#if FF_API_FLAG_TRUNCATED
    if (m_codec->capabilities & AV_CODEC_CAP_TRUNCATED)
        m_c->flags |= AV_CODEC_FLAG_TRUNCATED;
#endif
    m_initialTiming = CFrameTiming::of(m_c);

    int result = 0;
    if (avcodec_open2(m_c, m_codec, nullptr) < 0) {
        log(m_log, 0, "Could not open codec");
        avcodec_free_context(&m_c);
        result = -1;
    }
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_frame || !m_packet) {
        log(m_log, 0, "Could not allocate video frame");
        result = -1;
    }
    m_parser = av_parser_init(AV_CODEC_ID_H264);
    if (!m_parser) {
        log(m_log, 0, "Could not init av parser");
        result = -1;
    }
    return result;
}

bool CH264Decoder::decode(const uint8_t* data, uint32_t size, const FrameHandler& onFrame)
{
    if (!isOpen() || !data)
        return true;
    // The parser reads a little past the end of its input: it gets a padded copy.
    m_input.assign(data, data + size);
    m_input.resize(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    data = m_input.data();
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
        if (!decodeUnit(out, outSize, onFrame))
            return false;
    }
    return true;
}

bool CH264Decoder::decodeUnit(uint8_t* data, int size, const FrameHandler& onFrame)
{
    m_packet->data = data;
    m_packet->size = size;
    // The decoder takes a packet whole or not at all.
    if (avcodec_send_packet(m_c, m_packet) < 0) {
        log(m_log, 0, "Error decoding");
        return true;
    }
    while (avcodec_receive_frame(m_c, m_frame) == 0) {
        const bool goOn = onFrame(m_frame);
        av_frame_unref(m_frame);
        if (!goOn)
            return false;
    }
    return true;
}

bool CH264Decoder::flush(const FrameHandler& onFrame)
{
    if (!isOpen())
        return true;
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(m_parser, m_c, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                     0);
    const bool whole = outSize <= 0 || decodeUnit(out, outSize, onFrame);
    av_parser_close(m_parser);
    m_parser = av_parser_init(AV_CODEC_ID_H264);
    if (!m_parser)
        log(m_log, 0, "Could not init av parser");
    return whole;
}
