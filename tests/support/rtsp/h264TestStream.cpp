#include "tests/support/rtsp/h264TestStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

namespace vtest {

namespace {

// Splits an Annex B byte stream into its NAL units, start codes removed.
std::vector<Bytes> splitAnnexB(const uint8_t* data, size_t size)
{
    std::vector<Bytes> units;
    size_t i = 0;
    auto startCodeAt = [&](size_t p) {
        return p + 3 <= size && data[p] == 0 && data[p + 1] == 0 && data[p + 2] == 1;
    };
    while (i < size && !startCodeAt(i))
        ++i;
    while (i < size) {
        i += 3;
        size_t end = i;
        while (end < size && !startCodeAt(end))
            ++end;
        size_t last = end;
        // The zero byte ahead of a 4-byte start code belongs to the start code.
        while (last > i && end < size && data[last - 1] == 0)
            --last;
        units.emplace_back(data + i, data + last);
        i = end;
    }
    return units;
}

void paintRamp(uint8_t* y, int stride, int width, int height, int index)
{
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            y[row * stride + col] = static_cast<uint8_t>((col * 4 + row * 2 + index * 8) & 0xFF);
}

struct EncoderParts {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~EncoderParts()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

} // namespace

std::vector<Bytes> H264Stream::nalUnits() const
{
    std::vector<Bytes> all;
    for (const auto& unit : accessUnits)
        all.insert(all.end(), unit.begin(), unit.end());
    return all;
}

Bytes H264Stream::parameterSetBlock() const
{
    Bytes block = chunkOf(sps);
    const Bytes second = chunkOf(pps);
    block.insert(block.end(), second.begin(), second.end());
    return block;
}

Bytes chunkOf(const Bytes& nal)
{
    Bytes chunk(nal.size() + 4, 0);
    chunk[3] = 1;
    std::copy(nal.begin(), nal.end(), chunk.begin() + 4);
    return chunk;
}

std::vector<Bytes> H264Stream::chunks() const
{
    std::vector<Bytes> all{parameterSetBlock()};
    for (const Bytes& nal : nalUnits())
        all.push_back(chunkOf(nal));
    return all;
}

std::string base64(const Bytes& bytes)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const uint32_t v = bytes[i] << 16;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<H264Stream> makeH264Stream(const H264StreamOptions& options)
{
    // The encoder's statistics would bury the test output.
    struct QuietEncoder {
        int level = av_log_get_level();
        QuietEncoder() { av_log_set_level(AV_LOG_ERROR); }
        ~QuietEncoder() { av_log_set_level(level); }
    } quiet;

    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return std::nullopt;
    EncoderParts enc;
    enc.context = avcodec_alloc_context3(codec);
    enc.frame = av_frame_alloc();
    enc.packet = av_packet_alloc();
    if (!enc.context || !enc.frame || !enc.packet)
        return std::nullopt;

    AVCodecContext* c = enc.context;
    c->width = options.width;
    c->height = options.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{options.timeBaseNum, options.timeBaseDen};
    c->framerate = AVRational{options.timeBaseDen, options.timeBaseNum};
    c->gop_size = options.gop;
    c->max_b_frames = 0;
    c->thread_count = 1;
    // Parameter sets travel out of band, as in a session description.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (options.interlaced) {
        c->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
        c->field_order = options.topFieldFirst ? AV_FIELD_TT : AV_FIELD_BB;
    }
    std::string params = "keyint=" + std::to_string(options.gop) +
                         ":min-keyint=" + std::to_string(options.gop) +
                         ":scenecut=0:rc-lookahead=0:sync-lookahead=0:qp=20";
    if (options.accessUnitDelimiters)
        params += ":aud=1";
    // x264 cannot weight P-pictures of interlaced frames and says so otherwise.
    if (options.interlaced)
        params += ":weightp=0";
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    av_opt_set(c->priv_data, "x264-params", params.c_str(), 0);
    if (avcodec_open2(c, codec, nullptr) < 0)
        return std::nullopt;

    H264Stream stream;
    for (Bytes& nal : splitAnnexB(c->extradata, c->extradata_size)) {
        const int type = nal.empty() ? 0 : nal[0] & 0x1F;
        if (type == 7)
            stream.sps = std::move(nal);
        else if (type == 8)
            stream.pps = std::move(nal);
    }
    if (stream.sps.empty() || stream.pps.empty())
        return std::nullopt;
    stream.spropParameterSets = base64(stream.sps) + "," + base64(stream.pps);

    AVFrame* f = enc.frame;
    f->format = c->pix_fmt;
    f->width = c->width;
    f->height = c->height;
    if (av_frame_get_buffer(f, 0) < 0)
        return std::nullopt;
    const auto& paint = options.paint ? options.paint : paintRamp;

    auto drain = [&]() -> bool {
        for (;;) {
            const int r = avcodec_receive_packet(c, enc.packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            stream.accessUnits.push_back(splitAnnexB(enc.packet->data, enc.packet->size));
            stream.pictureTypes.push_back(enc.packet->flags & AV_PKT_FLAG_KEY
                                              ? AV_PICTURE_TYPE_I
                                              : AV_PICTURE_TYPE_P);
            av_packet_unref(enc.packet);
        }
    };
    for (int i = 0; i < options.frames; ++i) {
        if (av_frame_make_writable(f) < 0)
            return std::nullopt;
        paint(f->data[0], f->linesize[0], f->width, f->height, i);
        for (int plane = 1; plane < 3; ++plane)
            for (int row = 0; row < (f->height + 1) / 2; ++row)
                std::memset(f->data[plane] + row * f->linesize[plane], 128, (f->width + 1) / 2);
        f->pts = i;
        f->interlaced_frame = options.interlaced;
        f->top_field_first = options.topFieldFirst;
        if (avcodec_send_frame(c, f) < 0 || !drain())
            return std::nullopt;
    }
    if (avcodec_send_frame(c, nullptr) < 0 || !drain())
        return std::nullopt;
    return stream;
}

} // namespace vtest
