// Makes the Strelka benchmark's recording: a stream encoded here (x264 through libavcodec) goes
// through the stream sink as a live stream would, so the .h264 file and its .idx index are
// written as the library writes them. The sink's own pictures are published and dropped as it
// goes. Prints the bytes of one decoded frame as the decoder holds it.
//
//   bench_strelka_clip <name.h264> <width> <height> <frames> <group of pictures>

#include "strelka/CLive555H264VideoFileSink.h"
#include "strelka/CLive555UsageEnv.h"
#include "strelka/recordingFileName.h"
#include "strelka/tests/strelkaTestSupport.h"
#include "tests/support/rtsp/h264TestStream.h"
#include "tests/support/waitFor.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace {

void dropPicture(void*, unsigned char*, int, int, int, RtspLib::_eSCANNING_TYPE, RtspLib::_eAVPictureType, uint64_t) {}

size_t sizeOf(const std::string& path)
{
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 ? static_cast<size_t>(s.st_size) : 0;
}

// The bytes the H.264 decoder holds for one picture of the stream: what a picture kept in the
// decoder's format costs.
size_t decodedFrameBytes(const vtest::H264Stream& stream)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    size_t bytes = 0;
    if (c && packet && frame && avcodec_open2(c, codec, nullptr) == 0) {
        std::vector<uint8_t> unit = stream.parameterSetBlock();
        for (const vtest::Bytes& nal : stream.accessUnits.front()) {
            const vtest::Bytes chunk = vtest::chunkOf(nal);
            unit.insert(unit.end(), chunk.begin(), chunk.end());
        }
        unit.resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = unit.data();
        packet->size = static_cast<int>(unit.size() - AV_INPUT_BUFFER_PADDING_SIZE);
        avcodec_send_packet(c, packet);
        avcodec_send_packet(c, nullptr);
        if (avcodec_receive_frame(c, frame) == 0)
            for (int i = 0; i < AV_NUM_DATA_POINTERS && frame->buf[i]; ++i)
                bytes += frame->buf[i]->size;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <name.h264> <width> <height> <frames> <group of pictures>\n", argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    vtest::H264StreamOptions options;
    options.width = std::atoi(argv[2]);
    options.height = std::atoi(argv[3]);
    options.frames = std::atoi(argv[4]);
    options.gop = std::atoi(argv[5]);
    const auto stream = vtest::makeH264Stream(options);
    if (!stream) {
        std::fprintf(stderr, "bench_strelka_clip: no H.264 encoder\n");
        return 1;
    }

    strelkatest::LogCapture log;
    strelkatest::FakeClock clock;
    strelkatest::FakeSource source;
    CLive555UsageEnv* env = CLive555UsageEnv::createNew(log.handler());
    std::unique_ptr<CLive555H264VideoFileSink> sink(CLive555H264VideoFileSink::createNew(
        *env, stream->spropParameterSets.c_str(), CLive555H264VideoFileSink::kReceiveBufferSize, log.handler(), false,
        clock));
    bool whole = sink && sink->startPlaying(source, nullptr, nullptr);
    if (whole) {
        sink->setFrameCallback(&dropPicture, nullptr);
        whole = sink->recordingStart(name.c_str()) == RtspLib::RET_OK;
    }
    // The parser holds the last picture back until a next one begins, which never comes.
    const size_t indexed = stream->accessUnits.size() - 1;
    const std::string index = recordingFileName::indexFileName(name);
    for (const vtest::Bytes& nal : stream->nalUnits()) {
        whole = whole && source.deliver(nal);
        // The decoded pictures are published as they come, so a few at most wait in memory.
        while (whole && sink->queuedPictures() > 4)
            clock.tick();
    }
    whole = whole && vtest::waitFor([&] {
                clock.tick();
                return sizeOf(index) >= 20 + 28 * indexed;
            },
                                    std::chrono::seconds(120));
    if (sink)
        sink->recordingStop();
    sink.reset();
    env->reclaim();
    if (!whole) {
        std::fprintf(stderr, "bench_strelka_clip: the recording did not come out whole\n");
        return 1;
    }
    std::printf("%zu\n", decodedFrameBytes(*stream));
    return 0;
}
