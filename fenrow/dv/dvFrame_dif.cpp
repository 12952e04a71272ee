// What a frame knows of the DIF layout: the grey picture, the audio samples, the subcode date.
#include "fenrow/dv/dvFrame.h"

#include "framework/core/daytime.h"

#include <cstring>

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

} // namespace

bool dvFrame::fillGray()
{
    // 12 sequences from a full 625/50 frame on, else 10.
    const uint32_t sequences = _size >= 144000 ? 12 : 10;
    if (!_data || _size < sequences * kSequence)
        return false;
    std::memset(_data, 0xFF, _size);
    for (uint32_t s = 0; s < sequences; ++s) {
        for (uint32_t b = 0; b < kBlocksPerSequence; ++b) {
            unsigned char* block = _data + offsetOf(s, b);
            block[1] = static_cast<unsigned char>(s * 16 + 7);
            if (b == 0) {
                block[0] = 0x1F; // header
            } else if (b <= 2) {
                block[0] = 0x3F; // subcode
            } else if (b <= 5) {
                block[0] = 0x5F; // VAUX
            } else if ((b - 6) % 16 == 0) {
                block[0] = 0x7F; // audio
            } else {
                block[0] = 0x9F; // video: a macro block of neutral grey
                for (uint32_t i = 2; i < kBlock; i += 2) {
                    block[i] = 0x00;
                    block[i + 1] = 0x06;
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
