#include "strelka/CH264Decoder.h"

#include "strelka/CLogHandler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <unordered_map>
#include <vector>

// Plane memory by size. A plane is laid out as the library's own default would lay it out (the
// same line sizes and room); new memory is zeroed, as there, and memory that comes back keeps what
// the last picture left in it, as there.
class CH264Decoder::framePool {
public:
    explicit framePool(size_t keptBytes) : m_keptBytes(keptBytes) {}

    // One more holder: the decoder, or a plane handed out.
    void hold() { ++m_holders; }
    void release()
    {
        if (--m_holders == 0)
            delete this;
    }

    // The planes of a picture of this format and size: line sizes and plane sizes. False when the
    // format has no layout.
    bool layout(AVCodecContext* c, int format, int width, int height, int linesize[4], size_t sizes[4])
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_laidOut || format != m_format || width != m_width || height != m_height) {
            if (!makeLayout(c, format, width, height))
                return false;
            // A new size: what is kept fits no plane any more.
            dropKept();
        }
        for (int i = 0; i < 4; ++i) {
            linesize[i] = m_linesize[i];
            sizes[i] = m_sizes[i];
        }
        return true;
    }

    AVBufferRef* take(size_t size)
    {
        uint8_t* data = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto kept = m_kept.find(size);
            if (kept != m_kept.end() && !kept->second.empty()) {
                data = kept->second.back();
                kept->second.pop_back();
                m_keptTotal -= size;
            }
        }
        if (!data)
            data = static_cast<uint8_t*>(av_mallocz(size));
        if (!data)
            return nullptr;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_sizeOf[data] = size;
            m_handedOut += size;
            m_mostHandedOut = std::max(m_mostHandedOut, m_handedOut);
        }
        hold();
        AVBufferRef* buffer = av_buffer_create(data, size, &framePool::giveBack, this, 0);
        if (!buffer)
            giveBack(this, data);
        return buffer;
    }

    // The most bytes of planes handed out at once since the last call, which starts the count
    // again from what is handed out now.
    size_t takeMostHandedOut()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const size_t most = m_mostHandedOut;
        m_mostHandedOut = m_handedOut;
        return most;
    }

private:
    ~framePool() { dropKept(); }

    static void giveBack(void* opaque, uint8_t* data)
    {
        auto* pool = static_cast<framePool*>(opaque);
        {
            std::lock_guard<std::mutex> guard(pool->m_lock);
            const auto known = pool->m_sizeOf.find(data);
            const size_t size = known != pool->m_sizeOf.end() ? known->second : 0;
            if (known != pool->m_sizeOf.end()) {
                pool->m_sizeOf.erase(known);
                pool->m_handedOut -= size;
            }
            const bool fits = pool->m_laidOut && pool->fitsLayout(size);
            if (size && fits && pool->m_keptTotal + size <= pool->m_keptBytes) {
                pool->m_kept[size].push_back(data);
                pool->m_keptTotal += size;
                data = nullptr;
            }
        }
        av_free(data);
        pool->release();
    }

    bool fitsLayout(size_t size) const
    {
        for (size_t s : m_sizes)
            if (s && s == size)
                return true;
        return false;
    }

    bool makeLayout(AVCodecContext* c, int format, int width, int height)
    {
        int w = width;
        int h = height;
        int strideAlign[AV_NUM_DATA_POINTERS] = {};
        avcodec_align_dimensions2(c, &w, &h, strideAlign);
        int linesize[4] = {};
        // Every plane's lines a multiple of its alignment, widening the picture till they are.
        for (bool aligned = false; !aligned;) {
            if (av_image_fill_linesizes(linesize, static_cast<AVPixelFormat>(format), w) < 0)
                return false;
            aligned = true;
            for (int i = 0; i < 4; ++i)
                aligned = aligned && (strideAlign[i] == 0 || linesize[i] % strideAlign[i] == 0);
            w += w & ~(w - 1);
        }
        ptrdiff_t lines[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
        size_t planes[4] = {};
        if (av_image_fill_plane_sizes(planes, static_cast<AVPixelFormat>(format), h, lines) < 0)
            return false;
        for (int i = 0; i < 4; ++i) {
            // Room past the plane for the decoder's vector code, as the default layout has.
            constexpr size_t kRoom = 16 + 64 - 1;
            if (planes[i] > static_cast<size_t>(INT_MAX) - kRoom)
                return false;
            m_linesize[i] = linesize[i];
            m_sizes[i] = planes[i] ? planes[i] + kRoom : 0;
        }
        m_format = format;
        m_width = width;
        m_height = height;
        m_laidOut = true;
        return true;
    }

    void dropKept()
    {
        for (auto& [size, list] : m_kept)
            for (uint8_t* data : list)
                av_free(data);
        m_kept.clear();
        m_keptTotal = 0;
    }

    const size_t m_keptBytes;
    std::atomic<int> m_holders{0};
    std::mutex m_lock;
    bool m_laidOut = false;
    int m_format = -1;
    int m_width = 0;
    int m_height = 0;
    int m_linesize[4] = {};
    size_t m_sizes[4] = {};
    std::unordered_map<size_t, std::vector<uint8_t*>> m_kept;
    size_t m_keptTotal = 0;
    std::unordered_map<uint8_t*, size_t> m_sizeOf;
    size_t m_handedOut = 0;
    size_t m_mostHandedOut = 0;
};

CH264Decoder::CH264Decoder(const CLogHandler* log, size_t keptBytes)
    : m_log(log), m_pool(new framePool(keptBytes))
{
    m_pool->hold();
}

CH264Decoder::~CH264Decoder()
{
    close();
    m_pool->release();
}

int CH264Decoder::getBuffer(AVCodecContext* c, AVFrame* frame, int flags)
{
    auto* pool = static_cast<framePool*>(c->opaque);
    if (!pool || c->codec_type != AVMEDIA_TYPE_VIDEO || c->hw_frames_ctx || !av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format)) ||
        frame->width <= 0 || frame->height <= 0)
        return avcodec_default_get_buffer2(c, frame, flags);
    int linesize[4];
    size_t sizes[4];
    if (!pool->layout(c, frame->format, frame->width, frame->height, linesize, sizes))
        return avcodec_default_get_buffer2(c, frame, flags);
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        frame->data[i] = nullptr;
        frame->linesize[i] = 0;
    }
    frame->extended_data = frame->data;
    for (int i = 0; i < 4 && sizes[i]; ++i) {
        frame->buf[i] = pool->take(sizes[i]);
        if (!frame->buf[i]) {
            for (int j = 0; j < i; ++j)
                av_buffer_unref(&frame->buf[j]);
            return AVERROR(ENOMEM);
        }
        frame->data[i] = frame->buf[i]->data;
        frame->linesize[i] = linesize[i];
    }
    return 0;
}

size_t CH264Decoder::takeMostPictureBytes()
{
    return m_pool->takeMostHandedOut();
}

void CH264Decoder::close()
{
    avcodec_free_context(&m_c);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    m_input = {};
}

bool CH264Decoder::isOpen() const
{
    return m_c && m_frame && m_packet;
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
    m_c->opaque = m_pool;
    m_c->get_buffer2 = &CH264Decoder::getBuffer;
    // One thread decodes: the pool serves it (and would serve several, it is locked).
    m_c->thread_type = FF_THREAD_SLICE;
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
    return result;
}

bool CH264Decoder::decodeAccessUnit(const uint8_t* data, size_t size, int64_t tag,
                                    const FrameHandler& onFrame)
{
    // An empty packet would tell the decoder that the stream ended.
    if (!isOpen() || !data || size == 0 ||
        size > static_cast<size_t>(INT_MAX) - AV_INPUT_BUFFER_PADDING_SIZE)
        return true;
    // The decoder reads a little past the end of its input: it gets a padded copy.
    m_input.assign(data, data + size);
    m_input.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    m_packet->data = m_input.data();
    m_packet->size = static_cast<int>(size);
    // The decoder carries the tag to the frame of the picture the unit begins.
    m_packet->pts = tag;
    m_packet->dts = AV_NOPTS_VALUE;
    // The decoder takes a packet whole or not at all.
    if (avcodec_send_packet(m_c, m_packet) < 0) {
        log(m_log, 0, "Error decoding");
        return true;
    }
    return receive(onFrame);
}

bool CH264Decoder::receive(const FrameHandler& onFrame)
{
    while (avcodec_receive_frame(m_c, m_frame) == 0) {
        const bool goOn = onFrame(m_frame, m_frame->pts);
        av_frame_unref(m_frame);
        if (!goOn)
            return false;
    }
    return true;
}

void CH264Decoder::takeTimeBase(int num, int den)
{
    if (!m_c || num <= 0 || den <= 0)
        return;
    // The decoder derives its time base from the frame rate with every unit: the rate is set to
    // give this time base.
    const int ticks = m_c->ticks_per_frame > 0 ? m_c->ticks_per_frame : 1;
    m_c->time_base = AVRational{num, den};
    m_c->framerate = av_inv_q(av_mul_q(m_c->time_base, AVRational{ticks, 1}));
}

void CH264Decoder::forgetPictures()
{
    if (m_c)
        avcodec_flush_buffers(m_c);
}

bool CH264Decoder::drain(const FrameHandler& onFrame)
{
    if (!isOpen())
        return true;
    if (avcodec_send_packet(m_c, nullptr) < 0)
        return true;
    const bool whole = receive(onFrame);
    // Out of its end-of-stream state, ready for a key picture.
    avcodec_flush_buffers(m_c);
    return whole;
}
