// The synthetic cameras' pictures and their DV encoding (FFmpeg's dvvideo encoder).

#include "platform/dshow/internal/syntheticDv.h"

#include "platform/dshow/internal/ffmpegCalls.h"

#include "platform/dshow/syntheticDv.h"


#include <cstring>

namespace platform::dshow::dv {

namespace {

// The bar code: a white start cell, the 32 bits of k (most significant first, white for 1) and a
// white end cell, on a black band; 16 × 16-pixel cells in rows 16 to 31.
constexpr int kCell = 16;
constexpr int kBarTop = 16;
constexpr int kBits = 32;
constexpr int kFirstCell = 1; // cell column of the start marker
// Column 34: the start marker in column 1, the bits in columns 2 to 33, then the end marker.
constexpr int kLastCell = kFirstCell + kBits + 1;
constexpr int kBandBottom = 48;

struct Yuv {
    uint8_t y, u, v;
};
constexpr Yuv kBlack{16, 128, 128};
constexpr Yuv kWhite{235, 128, 128};
constexpr Yuv kDark{60, 128, 128};
constexpr Yuv kLight{200, 128, 128};
constexpr Yuv kRed{81, 90, 240};
constexpr Yuv kBlue{41, 240, 110};

// Valid only for columns 1 to 34, which colourAt checks first; outside them the shift count could
// leave the range of 32 bits. Column 2 holds bit 31 and column 33 bit 0, so k = 5 lights columns
// 31 and 33 besides the markers. Only the low 32 bits of k are shown.
bool barCell(uint64_t k, int column)
{
    if (column == kFirstCell || column == kLastCell)
        return true;
    const int bit = column - kFirstCell - 1;
    return ((static_cast<uint32_t>(k) >> (kBits - 1 - bit)) & 1u) != 0;
}

// The colour at a luma pixel. Every area is aligned to 16 pixels, so each chroma sample (4:2:0
// or 4:1:1) falls inside one area.
Yuv colourAt(uint64_t k, int x, int y, int h)
{
    if (y < kBandBottom) {
        const int column = x / kCell;
        if (y >= kBarTop && y < kBarTop + kCell && column >= kFirstCell && column <= kLastCell)
            return barCell(k, column) ? kWhite : kBlack;
        return kBlack;
    }
    // Stripes 32 pixels wide move 8 pixels left with each frame: the light stripe that starts at x
    // = 32 in frame 0 starts at 24 in frame 1, and the picture repeats after 8 frames. Both shades
    // have the same chroma, so the movement touches luma only.
    if (y < h / 2)
        return ((x + static_cast<int>((k * 8) % 64)) / 32) % 2 ? kLight : kDark;
    return x < kWidth / 2 ? kRed : kBlue;
}

// For values from 0 to 99, one decimal digit to each half byte: 59 becomes 0x59.
uint8_t bcd(int value)
{
    return static_cast<uint8_t>(((value / 10) << 4) | (value % 10));
}

// Days since 1970-01-01 to a civil date.
void civilFromDays(int64_t days, int& year, int& month, int& day)
{
    // Counts from 1 March of year 0, so that the leap day falls at the end of a counted year, and
    // splits the days into 400-year eras of 146,097. For 14,654 this gives era 5, year of era 9,
    // day of year 350 and month index 11, which is 14 February; January and February belong to the
    // next civil year, hence 2010.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// Frame 0 was recorded on 14 February 2010 at 09:30:00.
constexpr int64_t kBaseDays = 14654;
constexpr int64_t kBaseSeconds = 9 * 3600 + 30 * 60;

} // namespace

// Owns the three FFmpeg objects. A null context is the sign that the encoder cannot be used,
// whatever the other two hold.
struct SyntheticDv::Codec {
    AVCodecContext* context = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;

    ~Codec()
    {
        // Nothing was made without the codec's libraries.
        if (const ffmpegCalls* ff = ffmpeg()) {
            ff->av_packet_free(&packet);
            ff->av_frame_free(&picture);
            ff->avcodec_free_context(&context);
        }
    }
};

SyntheticDv::SyntheticDv(System system) : system_(system), codec_(std::make_unique<Codec>())
{
    const ffmpegCalls* ff = ffmpeg();
    const AVCodec* encoder = ff ? ff->avcodec_find_encoder(AV_CODEC_ID_DVVIDEO) : nullptr;
    // Leaving early keeps the context null, so the object can still be built and destroyed without
    // the libraries, and frame() returns false.
    if (!encoder)
        return;
    AVCodecContext* c = ff->avcodec_alloc_context3(encoder);
    if (!c)
        return;
    codec_->context = c;
    c->width = kWidth;
    c->height = height(system);
    // The systems' own sampling: 4:2:0 for 625/50, 4:1:1 for 525/60.
    c->pix_fmt = system == System::Pal ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
    c->time_base = system == System::Pal ? AVRational{1, 25} : AVRational{1001, 30000};
    // One thread, so the bytes never depend on scheduling.
    c->thread_count = 1;
    if (ff->avcodec_open2(c, encoder, nullptr) < 0) {
        ff->avcodec_free_context(&codec_->context);
        return;
    }
    codec_->picture = ff->av_frame_alloc();
    codec_->packet = ff->av_packet_alloc();
    if (!codec_->picture || !codec_->packet) {
        // Freeing through the member's address also sets it to null, which frame() tests. The
        // picture or packet that was made stays with Codec and is freed by its destructor.
        ff->avcodec_free_context(&codec_->context);
        return;
    }
    codec_->picture->format = c->pix_fmt;
    codec_->picture->width = c->width;
    codec_->picture->height = c->height;
    if (ff->av_frame_get_buffer(codec_->picture, 0) < 0)
        ff->avcodec_free_context(&codec_->context);
}

SyntheticDv::~SyntheticDv() = default;

void SyntheticDv::paint(uint64_t k)
{
    AVFrame* f = codec_->picture;
    const int h = height(system_);
    // Luma pixels per chroma sample: 2 × 2 for 4:2:0, 4 × 1 for 4:1:1. A chroma sample takes its
    // colour from the first luma pixel it covers.
    const int subX = system_ == System::Pal ? 2 : 4;
    const int subY = system_ == System::Pal ? 2 : 1;
    for (int y = 0; y < h; ++y) {
        // Rows are found by linesize, which can be larger than the visible width because of
        // padding.
        uint8_t* row = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
        for (int x = 0; x < kWidth; ++x)
            row[x] = colourAt(k, x, y, h).y;
    }
    for (int cy = 0; cy < h / subY; ++cy) {
        uint8_t* u = f->data[1] + static_cast<ptrdiff_t>(cy) * f->linesize[1];
        uint8_t* v = f->data[2] + static_cast<ptrdiff_t>(cy) * f->linesize[2];
        for (int cx = 0; cx < kWidth / subX; ++cx) {
            const Yuv c = colourAt(k, cx * subX, cy * subY, h);
            u[cx] = c.u;
            v[cx] = c.v;
        }
    }
}

bool SyntheticDv::frame(uint64_t k, BYTE* out)
{
    AVCodecContext* c = codec_->context;
    // An open codec means its libraries are loaded.
    const ffmpegCalls* ff = c ? ffmpeg() : nullptr;
    // The encoder may still hold a reference to the last picture. This call gives the frame
    // buffers of its own where needed, so it must come before paint, which looks up the plane
    // pointers afterwards.
    if (!c || ff->av_frame_make_writable(codec_->picture) < 0)
        return false;
    paint(k);
    codec_->picture->pts = static_cast<int64_t>(k);
    if (ff->avcodec_send_frame(c, codec_->picture) < 0)
        return false;
    if (ff->avcodec_receive_packet(c, codec_->packet) < 0)
        return false;
    // Only a packet of exactly one DIF frame is copied, so out must hold frameSize bytes and stays
    // untouched whenever the result is false. The packet is released in either case.
    const bool whole = codec_->packet->size == static_cast<int>(frameSize(system_));
    if (whole) {
        std::memcpy(out, codec_->packet->data, frameSize(system_));
        writeRecordingTime(system_, k, out);
    }
    ff->av_packet_unref(codec_->packet);
    return whole;
}

void writeRecordingTime(System system, uint64_t k, BYTE* frame)
{
    const int fps = framesPerSecond(system);
    // The clock counts whole nominal seconds from the start time: PAL frame 1000 is 40 seconds on,
    // at 09:30:40 with frame number 0. The date moves on after 52,200 seconds, at midnight.
    const int64_t seconds = kBaseSeconds + static_cast<int64_t>(k / static_cast<uint64_t>(fps));
    const int frames = static_cast<int>(k % static_cast<uint64_t>(fps));
    int year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(kBaseDays + seconds / 86400, year, month, day);
    const int64_t ofDay = seconds % 86400;
    const int hour = static_cast<int>(ofDay / 3600);
    const int minute = static_cast<int>(ofDay / 60 % 60);
    const int second = static_cast<int>(ofDay % 60);

    // Sync blocks 4 and 5 of both subcode blocks of every sequence in the frame's second half:
    // the recording date pack (0x62) and the recording time pack (0x63).
    const int sequences = static_cast<int>(frameSize(system) / (150 * kDifBlockSize));
    for (int s = sequences / 2; s < sequences; ++s) {
        for (int b = 1; b <= 2; ++b) {
            // The subcode blocks follow the sequence's header block, hence 1 and 2. For sequence 6
            // and block 1 the offset is 901 × 80 = 72,080.
            BYTE* block = frame + (static_cast<size_t>(s) * 150 + static_cast<size_t>(b)) * kDifBlockSize;
            // The bits set by OR lie above the highest digits a field can have, so they never
            // alter the number: day 14 is 0x14 and is stored as 0xD4, month 2 as 0xE2.
            const BYTE date[8] = {0x75,
                                  static_cast<BYTE>(b == 1 ? 0x34 : 0x3A),
                                  0xFF,
                                  0x62,
                                  0xFF,
                                  static_cast<BYTE>(bcd(day) | 0xC0),
                                  static_cast<BYTE>(bcd(month) | 0xE0),
                                  bcd((year - 2000) % 100)};
            const BYTE time[8] = {static_cast<BYTE>(b == 1 ? 0x70 : 0x00),
                                  static_cast<BYTE>(b == 1 ? 0x05 : 0x0B),
                                  0xFF,
                                  0x63,
                                  static_cast<BYTE>(bcd(frames) | 0xC0),
                                  static_cast<BYTE>(bcd(second) | 0x80),
                                  static_cast<BYTE>(bcd(minute) | 0x80),
                                  static_cast<BYTE>(bcd(hour) | 0xC0)};
            // Sync blocks are 8 bytes long after a 3-byte block id, so number 4 starts at 3 + 4 ×
            // 8 = 35 and number 5 at 43.
            std::memcpy(block + 35, date, sizeof date);
            std::memcpy(block + 43, time, sizeof time);
        }
    }
}

} // namespace platform::dshow::dv

namespace platform {

// Each call opens an encoder of its own, so a frame does not depend on earlier ones. An empty
// vector means it could not be encoded.
std::vector<uint8_t> syntheticDvFrame(bool pal, uint64_t k)
{
    using namespace platform::dshow::dv;
    const System system = pal ? System::Pal : System::Ntsc;
    std::vector<uint8_t> out(frameSize(system));
    SyntheticDv encoder(system);
    if (!encoder.frame(k, out.data()))
        out.clear();
    return out;
}

std::optional<uint32_t> readDvBarCode(const Pixels& picture)
{
    using namespace platform::dshow::dv;
    if (picture.width < kWidth / 8 || picture.height < 48)
        return std::nullopt;
    // The middle of the cells' rows for both picture heights (rows 16 to 31 of 576 or 480).
    const int y = picture.height * 43 / 1000;
    const auto bright = [&](int column) {
        // Samples the middle of a cell, scaled to the picture's width: column 1 is x = 24 at 720
        // pixels and x = 3 at 90, the smallest width let through.
        const int x = (column * kCell + kCell / 2) * picture.width / kWidth;
        const uint32_t p = picture.at(x, y);
        const uint32_t r = (p >> 16) & 0xFF;
        const uint32_t g = (p >> 8) & 0xFF;
        const uint32_t b = p & 0xFF;
        return (r * 299 + g * 587 + b * 114) / 1000 > 128;
    };
    // Both markers must be bright and the cells just outside them dark, so an all-white or
    // all-black picture is not read as a number.
    if (!bright(kFirstCell) || !bright(kLastCell) || bright(kFirstCell - 1) || bright(kLastCell + 1))
        return std::nullopt;
    uint32_t k = 0;
    for (int bit = 0; bit < kBits; ++bit)
        k = (k << 1) | (bright(kFirstCell + 1 + bit) ? 1u : 0u);
    return k;
}

} // namespace platform
