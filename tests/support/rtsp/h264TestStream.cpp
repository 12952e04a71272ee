/*
 * Encodes painted pictures with libx264 through FFmpeg and collects them as NAL units without
 * start codes, grouped by access unit. makeH264Stream runs encode once, or twice when the
 * parameter sets change midway; both runs append to the same parallel lists, so one index names
 * the same picture in each of them, in coding order. splitAnnexB cuts the encoder's output, and
 * the bit reader then looks into the units for slice types, recovery points and the fields that
 * removing the timing must step over. Start codes come back only through chunkOf.
 */
#include "tests/support/rtsp/h264TestStream.h"
#include "tests/support/rtsp/h264Bits.h"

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
    // Bytes ahead of the first start code are dropped; without a start code the result is empty.
    while (i < size && !startCodeAt(i))
        ++i;
    // Each round begins on a start code: 00 00 00 01 67 42 00 00 00 01 68 gives the units 67 42
    // and 68.
    while (i < size) {
        i += 3;
        size_t end = i;
        while (end < size && !startCodeAt(end))
            ++end;
        // Zeros at the very end of the data stay in the last unit, as no start code follows them.
        size_t last = end;
        // The zero byte ahead of a 4-byte start code belongs to the start code.
        while (last > i && end < size && data[last - 1] == 0)
            --last;
        units.emplace_back(data + i, data + last);
        i = end;
    }
    return units;
}

// Grey rises by 4 a column, 2 a row and 8 a picture and wraps at 256: column 2, row 1 of picture 3
// is 8 + 2 + 24 = 34. Picture 32 therefore looks like picture 0 again.
void paintRamp(uint8_t* y, int stride, int width, int height, int index)
{
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            y[row * stride + col] = static_cast<uint8_t>((col * 4 + row * 2 + index * 8) & 0xFF);
}

// Bits of a unit's payload, emulation prevention bytes removed (H264Bits writes them back).
class BitReader {
public:
    explicit BitReader(const Bytes& bytes) : m_bytes(bytes) {}
    bool failed() const { return m_failed; }
    uint32_t bit()
    {
        // Reading past the end gives zeros and sets a flag that is not cleared, so a caller can
        // read a whole run of fields and ask failed() once.
        if (m_at >= m_bytes.size() * 8) {
            m_failed = true;
            return 0;
        }
        const uint32_t value = (m_bytes[m_at / 8] >> (7 - m_at % 8)) & 1;
        ++m_at;
        return value;
    }
    uint32_t bits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 1 | bit();
        return value;
    }
    uint32_t ue()
    {
        // The loop also consumes the 1 that ends the zeros, so only as many bits as there were
        // zeros remain: 00101 has two zeros, then 01, which gives 4 - 1 + 1 = 4.
        int zeros = 0;
        while (!m_failed && bit() == 0 && zeros < 32)
            ++zeros;
        return (uint32_t{1} << zeros) - 1 + bits(zeros);
    }

private:
    // Held by reference: the bytes must outlive the reader, so the callers keep the payload in a
    // local of their own.
    const Bytes& m_bytes;
    size_t m_at = 0;
    bool m_failed = false;
};

// Drops the header byte and each 3 that follows two zeros: 67 00 00 03 01 gives 00 00 01. The stop
// bit and its padding stay at the end.
Bytes payloadOf(const Bytes& nal)
{
    Bytes out;
    int zeros = 0;
    for (size_t i = 1; i < nal.size(); ++i) {
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        out.push_back(nal[i]);
    }
    return out;
}

// The sequence parameter set without its video usability information, so without timing.
std::optional<Bytes> withoutTiming(const Bytes& sps)
{
    // Most fields have no fixed width, so the flag to change can be reached only by reading
    // everything ahead of it; each field is written back as it is read.
    const Bytes payload = payloadOf(sps);
    BitReader in(payload);
    H264Bits out;
    auto copy = [&](int count) { out.u(count, in.bits(count)); };
    auto copyUe = [&]() { out.ue(in.ue()); };
    // Kept aside because it decides whether the chroma and bit depth fields follow.
    const uint32_t profile = in.bits(8);
    out.u(8, profile);
    copy(16);
    copyUe();
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244) {
        const uint32_t chroma = in.ue();
        out.ue(chroma);
        if (chroma == 3)
            copy(1);
        copyUe();
        copyUe();
        copy(1);
        // Scaling matrices are never asked of the encoder.
        if (in.bits(1) != 0)
            return std::nullopt;
        out.flag(false);
    }
    copyUe();
    // Type 0 has one more field and type 2 none; type 1 brings a list of offsets, which is not
    // copied, so such a set is refused.
    const uint32_t pocType = in.ue();
    out.ue(pocType);
    if (pocType == 0)
        copyUe();
    else if (pocType == 1)
        return std::nullopt;
    copyUe();
    copy(1);
    copyUe();
    copyUe();
    // Only a set that allows field coding carries the extra flag copied next; taking it in the
    // other case would shift every later field by a bit.
    const uint32_t frameMbsOnly = in.bit();
    out.flag(frameMbsOnly != 0);
    if (!frameMbsOnly)
        copy(1);
    copy(1);
    const uint32_t cropping = in.bit();
    out.flag(cropping != 0);
    if (cropping)
        for (int i = 0; i < 4; ++i)
            copyUe();
    // The flag that announces the usability information is read and written back as 0; what
    // follows it is left out, and nal() adds a new stop bit.
    in.bit();
    out.flag(false);
    if (in.failed())
        return std::nullopt;
    return out.nal(sps[0]);
}

// FFmpeg's picture type of a slice unit, from its header; 0 for another unit.
int sliceType(const Bytes& nal)
{
    // Types 1 and 5 are the slices of ordinary and of IDR pictures.
    const int type = nal.empty() ? 0 : nal[0] & 0x1F;
    if (type != 1 && type != 5)
        return 0;
    const Bytes payload = payloadOf(nal);
    BitReader in(payload);
    // The slice's first macroblock comes ahead of its type and is skipped.
    in.ue();
    static const int kTypes[5] = {AV_PICTURE_TYPE_P, AV_PICTURE_TYPE_B, AV_PICTURE_TYPE_I,
                                  AV_PICTURE_TYPE_SP, AV_PICTURE_TYPE_SI};
    return kTypes[in.ue() % 5];
}

// The frames after which a recovery point's pictures are whole, from its supplemental
// information; -1 when the unit announces none.
int recoveryFrames(const Bytes& nal)
{
    if (nal.empty() || (nal[0] & 0x1F) != 6)
        return -1;
    const Bytes payload = payloadOf(nal);
    size_t at = 0;
    // One message each round; a message needs at least a type and a length byte, and 0x80 is the
    // stop bit that closes the list.
    while (at + 2 <= payload.size() && payload[at] != 0x80) {
        // Type and length are sums: each 0xFF adds 255 and the first other byte ends the number,
        // so FF FF 05 is 515.
        int type = 0;
        while (at < payload.size() && payload[at] == 0xFF)
            type += payload[at++];
        type += at < payload.size() ? payload[at++] : 0;
        size_t length = 0;
        while (at < payload.size() && payload[at] == 0xFF)
            length += payload[at++];
        length += at < payload.size() ? payload[at++] : 0;
        // Message 6 is the recovery point, and its first field is the frame count. Other messages
        // are stepped over by their length.
        if (type == 6 && at + length <= payload.size()) {
            const Bytes body(payload.begin() + static_cast<std::ptrdiff_t>(at),
                             payload.begin() + static_cast<std::ptrdiff_t>(at + length));
            BitReader in(body);
            return static_cast<int>(in.ue());
        }
        at += length;
    }
    return -1;
}

// Owns the three FFmpeg objects, so that each early return in encode frees them. The free
// functions accept null, so a partly filled set is fine.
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

// Holds the stream's first sets; changed ones travel inside the access units.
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
    // The two sets share the first chunk, then each unit has its own: three units make four
    // chunks.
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
    // Takes whole groups of three; one or two bytes left over are padded below, so 4D becomes
    // "TQ==" and 4D 61 becomes "TWE=".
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

namespace {

// Encodes pictures [first, last) as one stream of its own (its parameter sets out of band) and
// appends its access units; the sets go to `sps` and `pps`.
bool encode(const H264StreamOptions& options, int first, int last, int height, bool cavlc,
            H264Stream& stream, Bytes& sps, Bytes& pps)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return false;
    EncoderParts enc;
    enc.context = avcodec_alloc_context3(codec);
    enc.frame = av_frame_alloc();
    enc.packet = av_packet_alloc();
    if (!enc.context || !enc.frame || !enc.packet)
        return false;

    AVCodecContext* c = enc.context;
    c->width = options.width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // The frame rate is the inverse of the time base, so one picture lasts one tick and the
    // picture index can serve as its time stamp.
    c->time_base = AVRational{options.timeBaseNum, options.timeBaseDen};
    c->framerate = AVRational{options.timeBaseDen, options.timeBaseNum};
    c->gop_size = options.gop;
    c->max_b_frames = options.bFrames;
    c->thread_count = 1;
    // Parameter sets travel out of band, as in a session description.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (options.interlaced) {
        c->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
        c->field_order = options.topFieldFirst ? AV_FIELD_TT : AV_FIELD_BB;
    }
    // Equal key interval bounds and no scene cut detection keep the group length at options.gop,
    // whatever the painter draws.
    std::string params = "keyint=" + std::to_string(options.gop) +
                         ":min-keyint=" + std::to_string(options.gop) +
                         ":scenecut=0:rc-lookahead=0:sync-lookahead=0";
    // A constant bit rate fills up with filler data; else every picture has the same quality.
    if (options.seiAndFiller)
        params += ":bitrate=400:vbv-maxrate=400:vbv-bufsize=400:nal-hrd=cbr:filler=1";
    else
        params += ":qp=20";
    // Every group has its B-pictures where they are asked for.
    params += ":bframes=" + std::to_string(options.bFrames) + ":b-adapt=0";
    if (options.openGop)
        params += ":open-gop=1";
    if (options.intraRefresh)
        params += ":intra-refresh=1";
    if (options.slices > 1)
        params += ":slices=" + std::to_string(options.slices);
    if (cavlc)
        params += ":cabac=0";
    if (options.accessUnitDelimiters)
        params += ":aud=1";
    // x264 cannot weight P-pictures of interlaced frames and says so otherwise.
    if (options.interlaced)
        params += ":weightp=0";
    // Private options must be set before avcodec_open2, which reads them.
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    av_opt_set(c->priv_data, "x264-params", params.c_str(), 0);
    if (avcodec_open2(c, codec, nullptr) < 0)
        return false;

    // With the global header flag the opened encoder leaves its sets in the extradata; type 7 is
    // the sequence set, type 8 the picture set, and other units there are ignored.
    for (Bytes& nal : splitAnnexB(c->extradata, c->extradata_size)) {
        const int type = nal.empty() ? 0 : nal[0] & 0x1F;
        if (type == 7)
            sps = std::move(nal);
        else if (type == 8)
            pps = std::move(nal);
    }
    if (sps.empty() || pps.empty())
        return false;
    if (!options.timing) {
        auto stripped = withoutTiming(sps);
        if (!stripped)
            return false;
        sps = std::move(*stripped);
    }

    AVFrame* f = enc.frame;
    f->format = c->pix_fmt;
    f->width = c->width;
    f->height = c->height;
    if (av_frame_get_buffer(f, 0) < 0)
        return false;
    const auto& paint = options.paint ? options.paint : paintRamp;

    // Takes every packet that is ready. With B-pictures one frame may yield none and a later one
    // several; EAGAIN (more input needed) and EOF (flushed) are both normal ends.
    auto drain = [&]() -> bool {
        for (;;) {
            const int r = avcodec_receive_packet(c, enc.packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            std::vector<Bytes> units = splitAnnexB(enc.packet->data, enc.packet->size);
            int type = 0;
            int recovery = -1;
            bool idr = false;
            for (const Bytes& nal : units) {
                if (!type)
                    type = sliceType(nal);
                idr = idr || (!nal.empty() && (nal[0] & 0x1F) == 5);
                if (recovery < 0)
                    recovery = recoveryFrames(nal);
            }
            stream.accessUnits.push_back(std::move(units));
            stream.pictureTypes.push_back(type);
            // Packets arrive in coding order and the time stamp brings back the picture's index:
            // with one B-picture between references the list can begin 0, 2, 1.
            stream.displayIndex.push_back(static_cast<int>(enc.packet->pts));
            // An open group starts with an I-picture that is not IDR, and intra refresh may offer
            // only a recovery point, so all three count as keys.
            stream.key.push_back(idr || type == AV_PICTURE_TYPE_I || recovery >= 0);
            stream.recoveryFrames.push_back(idr || type == AV_PICTURE_TYPE_I ? 0 : recovery);
            av_packet_unref(enc.packet);
        }
    };
    for (int i = first; i < last; ++i) {
        // The encoder may still hold the previous picture's buffer; this gives the frame one of
        // its own before it is painted over.
        if (av_frame_make_writable(f) < 0)
            return false;
        paint(f->data[0], f->linesize[0], f->width, f->height, i);
        // Both chroma planes have half the size, rounded up, and the neutral value 128 leaves the
        // picture grey.
        for (int plane = 1; plane < 3; ++plane)
            for (int row = 0; row < (f->height + 1) / 2; ++row)
                std::memset(f->data[plane] + row * f->linesize[plane], 128, (f->width + 1) / 2);
        // The index does not restart in a second run, so display indices continue across the
        // change.
        f->pts = i;
        f->interlaced_frame = options.interlaced;
        f->top_field_first = options.topFieldFirst;
        if (avcodec_send_frame(c, f) < 0 || !drain())
            return false;
    }
    // A null frame flushes the encoder; without it the pictures it holds back would be lost.
    return avcodec_send_frame(c, nullptr) >= 0 && drain();
}

} // namespace

std::optional<H264Stream> makeH264Stream(const H264StreamOptions& options)
{
    // The encoder's statistics would bury the test output.
    struct QuietEncoder {
        // The initializer runs ahead of the constructor's body, so it keeps the level from before
        // the change.
        int level = av_log_get_level();
        QuietEncoder() { av_log_set_level(AV_LOG_ERROR); }
        ~QuietEncoder() { av_log_set_level(level); }
    } quiet;

    H264Stream stream;
    // A change outside 1 to frames - 1 means a single run. With 10 frames and a change at 4, the
    // runs take pictures 0 to 3 and 4 to 9.
    const int change = options.changeParametersAt > 0 && options.changeParametersAt < options.frames
                           ? options.changeParametersAt
                           : options.frames;
    if (!encode(options, 0, change, options.height, false, stream, stream.sps, stream.pps))
        return std::nullopt;
    if (change < options.frames) {
        // The new sets come in band, ahead of the first picture that uses them.
        const size_t firstChanged = stream.accessUnits.size();
        Bytes sps;
        Bytes pps;
        // A picture 16 lines higher changes the sequence set and switching the entropy coding
        // changes the picture set, so both really differ.
        if (!encode(options, change, options.frames, options.height + 16, true, stream, sps, pps) ||
            firstChanged >= stream.accessUnits.size())
            return std::nullopt;
        std::vector<Bytes>& unit = stream.accessUnits[firstChanged];
        unit.insert(unit.begin(), {sps, pps});
    }
    // The form a session description uses; it names the first run's sets only.
    stream.spropParameterSets = base64(stream.sps) + "," + base64(stream.pps);
    return stream;
}

} // namespace vtest
