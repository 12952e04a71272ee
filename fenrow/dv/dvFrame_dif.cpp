// What a frame knows of the DIF layout: the grey picture, the audio samples, the subcode date.
#include "fenrow/dv/dvFrame.h"

#include "framework/core/daytime.h"

#include <cstring>
#include <initializer_list>

namespace vvideo {

namespace {

constexpr uint32_t kBlock = 80;
constexpr uint32_t kBlocksPerSequence = 150;
constexpr uint32_t kSequence = kBlock * kBlocksPerSequence; // 12000 bytes

// Subcode sync blocks: 6 of 8 bytes (ID0, ID1, 0xFF, pack header PC0, PC1 to PC4) from byte 3.
constexpr uint32_t kSyncStart = 3;
constexpr uint32_t kSyncSize = 8;
constexpr uint32_t kSyncBlocks = 6;
constexpr unsigned char kDatePack = 0x62;
constexpr unsigned char kTimePack = 0x63;

// The date reader looks at the first subcode block of sequences 6 to 9, which both systems have.
constexpr uint32_t kFirstDateSequence = 6;
constexpr uint32_t kDateScanEnd = 10 * kSequence + kBlock; // 120080
constexpr uint32_t kDateScanBytes = 9 * kSequence + kBlock + kSyncStart + kSyncBlocks * kSyncSize; // 108131

uint32_t offsetOf(uint32_t sequence, uint32_t block)
{
    return (sequence * kBlocksPerSequence + block) * kBlock;
}

int fromBcd(unsigned char low, unsigned char tens)
{
    return low + 10 * tens;
}

// Two digits; a field holds nothing beyond 99 (a year is counted from 2000).
unsigned char toBcd(int value)
{
    const int v = ((value % 100) + 100) % 100;
    return static_cast<unsigned char>((v / 10) << 4 | (v % 10));
}

int16_t bigEndianSample(const unsigned char* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] << 8 | p[1]));
}

// The DV system a frame size stands for: sequences per channel, channels, the 50-field flag and
// the video signal type of the VAUX source pack (0: 25 Mb/s, 4: 50 Mb/s 4:2:2). A size that is
// no DV size gets one channel of its system's sequences, as far as the buffer holds them.
struct difLayout {
    uint32_t sequences;
    uint32_t channels;
    bool fiftyFields;
    unsigned char signalType;
};

difLayout layoutOf(uint32_t size)
{
    switch (size) {
    case 120000:
        return {10, 1, false, 0};
    case 144000:
        return {12, 1, true, 0};
    case 240000:
        return {10, 2, false, 4};
    case 288000:
        return {12, 2, true, 4};
    default:
        return size >= 144000 ? difLayout{12, 1, true, 0} : difLayout{10, 1, false, 0};
    }
}

// The header block's pack: the system flag, then the track and the audio, video and subcode
// application ids, each part marked valid.
void writeHeaderPack(unsigned char* pack, unsigned char system, unsigned char application)
{
    pack[0] = static_cast<unsigned char>(system | 0x3F);
    pack[1] = static_cast<unsigned char>(0xF8 | application);
    for (int i = 2; i <= 4; ++i)
        pack[i] = static_cast<unsigned char>(0x78 | application);
}

// The six sync block ids of subcode block `n` (0 or 1); their packs stay empty (0xFF).
void writeSubcodeIds(unsigned char* block, uint32_t n, bool firstHalf, unsigned char application)
{
    for (uint32_t k = 0; k < kSyncBlocks; ++k) {
        unsigned char* sync = block + kSyncStart + k * kSyncSize;
        sync[0] = static_cast<unsigned char>((firstHalf ? 0x80 : 0x00) | application << 4 | 0x0F);
        sync[1] = static_cast<unsigned char>(0xF0 | (n * kSyncBlocks + k));
    }
}

// A VAUX block: the source and control packs at pack places 0 and 1, again at 9 and 10 (where
// readers look for them), every other pack empty.
void writeVauxPacks(unsigned char* block, const difLayout& layout)
{
    const unsigned char source[5] = {0x60, 0xFF, 0xFF,
                                     static_cast<unsigned char>(0xC0 | (layout.fiftyFields ? 0x20 : 0) |
                                                                layout.signalType),
                                     0xFF};
    // Copying free, 4:3, one interlaced frame of two fields.
    const unsigned char control[5] = {0x61, 0x3F, 0xC8, 0xFC, 0xFF};
    for (uint32_t place : {0u, 9u}) {
        std::memcpy(block + 3 + place * 5, source, sizeof source);
        std::memcpy(block + 3 + (place + 1) * 5, control, sizeof control);
    }
}

} // namespace

bool dvFrame::fillGray()
{
    const difLayout layout = layoutOf(_size);
    const uint32_t used = layout.channels * layout.sequences * kSequence;
    if (!_data || _size < used)
        return false;
    std::memset(_data, 0xFF, _size);
    const unsigned char system = layout.fiftyFields ? 0x80 : 0x00;
    // 25 Mb/s frames are the consumer format (application id 0), 50 Mb/s frames the
    // professional one (1).
    const unsigned char application = layout.signalType == 0 ? 0 : 1;
    for (uint32_t c = 0; c < layout.channels; ++c) {
        for (uint32_t s = 0; s < layout.sequences; ++s) {
            unsigned char* sequence = _data + (c * layout.sequences + s) * kSequence;
            // The first half of a channel's sequences carries the subcode's first-half flag.
            const bool firstHalf = s < layout.sequences / 2;
            for (uint32_t b = 0; b < kBlocksPerSequence; ++b) {
                unsigned char* block = sequence + b * kBlock;
                block[1] = static_cast<unsigned char>(s << 4 | c << 3 | 0x07);
                if (b == 0) {
                    block[0] = 0x1F;
                    block[2] = 0;
                    writeHeaderPack(block + 3, system, application);
                } else if (b <= 2) {
                    block[0] = 0x3F;
                    block[2] = static_cast<unsigned char>(b - 1);
                    writeSubcodeIds(block, b - 1, firstHalf, application);
                } else if (b <= 5) {
                    block[0] = 0x5F;
                    block[2] = static_cast<unsigned char>(b - 3);
                    writeVauxPacks(block, layout);
                } else if ((b - 6) % 16 == 0) {
                    block[0] = 0x7F;
                    block[2] = static_cast<unsigned char>((b - 6) / 16);
                } else {
                    block[0] = 0x9F;
                    block[2] = static_cast<unsigned char>(b - 7 - (b - 6) / 16);
                    // Every DCT block of the five macro blocks starts on an even byte: its DC
                    // coefficient 0 (mid-grey, neutral colour), class 0 and the end-of-block code.
                    for (uint32_t i = 3; i < kBlock; ++i)
                        block[i] = i % 2 ? 0x06 : 0x00;
                }
            }
        }
    }
    return true;
}

int16_t dvFrame::getAudioLeft() const
{
    constexpr uint32_t at = 488;
    return _data && _size >= at + 2 ? bigEndianSample(_data + at) : 0;
}

int16_t dvFrame::getAudioRight() const
{
    if (!_data || _size < 4)
        return 0;
    // The header block's system flag: the second channel lies 900 blocks on in 625/50, 750 in 525/60.
    const uint32_t at = 488 + ((_data[3] & 0x80) ? 72000 : 60000);
    return _size >= at + 2 ? bigEndianSample(_data + at) : 0;
}

bool dvFrame::getDate(vcore::daytime& out) const
{
    if (!_data || _size < kDateScanBytes)
        return false;
    const int rate = _size > 120000 ? 25 : 30;
    bool haveDate = false;
    bool haveTime = false;
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0, millis = 0;
    for (uint32_t at = offsetOf(kFirstDateSequence, 1); at < kDateScanEnd && !haveTime; at += kSequence) {
        for (uint32_t k = 0; k < kSyncBlocks; ++k) {
            const unsigned char* pack = _data + at + kSyncStart + k * kSyncSize + 3;
            const unsigned char pc1 = pack[1], pc2 = pack[2], pc3 = pack[3], pc4 = pack[4];
            if (pack[0] == kDatePack && !haveDate) {
                const int d = fromBcd(pc2 & 0x0F, (pc2 >> 4) & 0x03);
                const int m = (pc3 & 0x0F) + ((pc3 & 0x10) ? 10 : 0);
                if (d >= 1 && d <= 31 && m >= 1 && m <= 12) {
                    day = d;
                    month = m;
                    year = 2000 + 10 * (pc4 >> 4) + (pc4 & 0x0F);
                    haveDate = true;
                }
            } else if (pack[0] == kTimePack && !haveTime) {
                const int s = fromBcd(pc2 & 0x0F, (pc2 >> 4) & 0x07);
                const int m = fromBcd(pc3 & 0x0F, (pc3 >> 4) & 0x07);
                const int h = fromBcd(pc4 & 0x0F, (pc4 >> 4) & 0x03);
                if (s <= 59 && m <= 59 && h <= 23) {
                    second = s;
                    minute = m;
                    hour = h;
                    millis = fromBcd(pc1 & 0x0F, (pc1 >> 4) & 0x03) * 1000 / rate;
                    haveTime = true;
                }
            }
        }
    }
    if (haveTime) {
        out.wHour = static_cast<uint16_t>(hour);
        out.wMinute = static_cast<uint16_t>(minute);
        out.wSecond = static_cast<uint16_t>(second);
        out.wMilliseconds = static_cast<uint16_t>(millis);
    }
    if (haveDate) {
        out.wYear = static_cast<uint16_t>(year);
        out.wMonth = static_cast<uint16_t>(month);
        out.wDay = static_cast<uint16_t>(day);
    }
    out.updateFileTime();
    return haveDate && haveTime;
}

bool dvFrame::setDate(const vcore::daytime& time)
{
    const uint32_t sequences = _size > 120000 ? 12 : 10;
    const int rate = _size > 120000 ? 25 : 30;
    const uint32_t needed = offsetOf(sequences - 1, 2) + kSyncStart + kSyncBlocks * kSyncSize;
    if (!_data || _size < needed)
        return false;
    const int frames = rate * time.wMilliseconds / 1000;
    for (uint32_t s = sequences / 2; s < sequences; ++s) {
        for (uint32_t block = 1; block <= 2; ++block) {
            unsigned char* sync = _data + offsetOf(s, block) + kSyncStart + 4 * kSyncSize;
            const bool first = block == 1;
            const auto byte = [](int v) { return static_cast<unsigned char>(v); };
            const unsigned char date[kSyncSize] = {0x75, byte(first ? 0x34 : 0x3A), 0xFF, kDatePack, 0xFF,
                                                   byte(toBcd(time.wDay) | 0xC0), byte(toBcd(time.wMonth) | 0xE0),
                                                   toBcd(time.wYear - 2000)};
            const unsigned char clock[kSyncSize] = {byte(first ? 0x70 : 0x00), byte(first ? 0x05 : 0x0B), 0xFF,
                                                    kTimePack, byte(toBcd(frames) | 0xC0),
                                                    byte(toBcd(time.wSecond) | 0x80), byte(toBcd(time.wMinute) | 0x80),
                                                    byte(toBcd(time.wHour) | 0xC0)};
            std::memcpy(sync, date, kSyncSize);
            std::memcpy(sync + kSyncSize, clock, kSyncSize);
        }
    }
    return true;
}

} // namespace vvideo
