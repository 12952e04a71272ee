/*
 * Runs DV data through FFmpeg and reduces each decoded frame to its size, whether it is neutral
 * grey, and the number in its bar code. decodeDv wraps one frame's bytes in a packet, while
 * decodeFile takes the packets of a file's best video stream from the demuxer. Both get a decoder
 * from openDecoder and pass packets to decodePacket, which does the measuring.
 */
#include "fenrow/dv/tests/dvTestDecode.h"

#include "platform/dshow/syntheticDv.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace dvtest {

namespace {

// How far from 128 a sample of a grey picture may be: the inverse transform's rounding.
constexpr int kGreyTolerance = 3;

// FFmpeg's free functions take the address of a pointer and null it; here that is the deleter's
// own copy.
struct codecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct frameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct packetFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct inputClose {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};

bool planesGrey(const AVFrame* frame)
{
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!format)
        return false;
    // Stops at the first null plane, so a luma-only picture is judged on luma alone. Chroma sizes
    // follow the pixel format and round up: at 4:1:1, a width of 720 gives 180 chroma samples a
    // row.
    for (int plane = 0; plane < 3 && frame->data[plane]; ++plane) {
        const int shiftW = plane ? format->log2_chroma_w : 0;
        const int shiftH = plane ? format->log2_chroma_h : 0;
        const int w = AV_CEIL_RSHIFT(frame->width, shiftW);
        const int h = AV_CEIL_RSHIFT(frame->height, shiftH);
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
            for (int x = 0; x < w; ++x)
                if (std::abs(row[x] - 128) > kGreyTolerance)
                    return false;
        }
    }
    return true;
}

// The bar code is black and white, so the luma plane alone reads it.
std::optional<uint32_t> barCodeOf(const AVFrame* frame)
{
    platform::Pixels luma;
    luma.width = frame->width;
    luma.height = frame->height;
    luma.data.resize(static_cast<size_t>(luma.width) * luma.height);
    for (int y = 0; y < luma.height; ++y) {
        // Source rows are linesize bytes apart, which may exceed the width, while luma is packed.
        // The multiplication repeats the byte in three channels, so 0x80 becomes 0x808080.
        const uint8_t* row = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < luma.width; ++x)
            luma.data[static_cast<size_t>(y) * luma.width + x] = row[x] * 0x010101u;
    }
    return platform::readDvBarCode(luma);
}

std::unique_ptr<AVCodecContext, codecFree> openDecoder(const AVCodecParameters* parameters)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    if (!codec)
        return nullptr;
    std::unique_ptr<AVCodecContext, codecFree> context(avcodec_alloc_context3(codec));
    if (!context || (parameters && avcodec_parameters_to_context(context.get(), parameters) < 0))
        return nullptr;
    // Has to be set before avcodec_open2. decodePacket asks for the picture right after sending
    // its packet, and frame threading would hold pictures back.
    context->thread_count = 1;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

// One packet in, its picture out; nullopt when the decoder refuses it or gives none.
std::optional<decodedPicture> decodePacket(AVCodecContext* context, AVPacket* packet)
{
    std::unique_ptr<AVFrame, frameFree> frame(av_frame_alloc());
    if (!frame || avcodec_send_packet(context, packet) < 0 || avcodec_receive_frame(context, frame.get()) < 0)
        return std::nullopt;
    decodedPicture picture;
    picture.width = frame->width;
    picture.height = frame->height;
    picture.grey = planesGrey(frame.get());
    picture.barCode = barCodeOf(frame.get());
    return picture;
}

} // namespace

std::optional<decodedPicture> decodeDv(const std::string& frame)
{
    av_log_set_level(AV_LOG_QUIET);
    std::unique_ptr<AVCodecContext, codecFree> context = openDecoder(nullptr);
    std::unique_ptr<AVPacket, packetFree> packet(av_packet_alloc());
    // av_new_packet adds the zeroed padding that FFmpeg's decoders may read beyond the data, so
    // the bytes are copied rather than pointed at.
    if (!context || !packet || av_new_packet(packet.get(), static_cast<int>(frame.size())) < 0)
        return std::nullopt;
    std::copy(frame.begin(), frame.end(), packet->data);
    return decodePacket(context.get(), packet.get());
}

std::optional<std::vector<decodedPicture>> decodeFile(const std::string& path)
{
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    // Ownership starts only here, since avformat_open_input frees the context itself when it
    // fails.
    std::unique_ptr<AVFormatContext, inputClose> input(opened);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return std::nullopt;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0)
        return std::nullopt;
    std::unique_ptr<AVCodecContext, codecFree> context = openDecoder(input->streams[stream]->codecpar);
    std::unique_ptr<AVPacket, packetFree> packet(av_packet_alloc());
    if (!context || !packet)
        return std::nullopt;
    std::vector<decodedPicture> pictures;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const bool video = packet->stream_index == stream;
        std::optional<decodedPicture> picture;
        if (video)
            picture = decodePacket(context.get(), packet.get());
        // A packet from av_read_frame must be unreferenced before the next read, so this comes
        // ahead of the skip and the return. The picture holds plain values and outlives the
        // packet.
        av_packet_unref(packet.get());
        if (!video)
            continue;
        // One refused packet discards the pictures gathered so far.
        if (!picture)
            return std::nullopt;
        pictures.push_back(*picture);
    }
    return pictures;
}

} // namespace dvtest
