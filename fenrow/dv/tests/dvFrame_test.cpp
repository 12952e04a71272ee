/*
 * Checks a buffer that holds one DV frame: copying, the grey fill, the recording date and time,
 * and the first audio sample of each side. The tests work out byte offsets themselves, from
 * 80-byte blocks with 150 to a sequence, so that they do not repeat the class's own arithmetic;
 * FFmpeg serves as a second judge of the grey frames. The date tests call fillGray() first, which
 * lays down the block structure and leaves the packs empty, and then write packs through setDate()
 * or by hand for getDate() to find.
 */
#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/tests/dvTestDecode.h"
#include "framework/core/daytime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

using vvideo::dvFrame;

namespace {

// Twelve sequences of 150 blocks of 80 bytes; the NTSC frame below has ten.
constexpr uint32_t kPal = 144000;
constexpr uint32_t kNtsc = 120000;

// A daytime made of its fields alone.
vcore::daytime timeOf(int year, int month, int day, int hour, int minute, int second, int millis)
{
    vcore::daytime t(0, false);
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    t.wHour = static_cast<uint16_t>(hour);
    t.wMinute = static_cast<uint16_t>(minute);
    t.wSecond = static_cast<uint16_t>(second);
    t.wMilliseconds = static_cast<uint16_t>(millis);
    // The fields were set directly, so the tick value has to be brought into line with them;
    // comparing two daytimes relies on it.
    t.updateFileTime();
    return t;
}

// Writes one 5-byte pack into sync block `sync` of the first subcode block of `sequence`.
void putPack(dvFrame& f, int sequence, int sync, const unsigned char (&pack)[5])
{
    // Skips to block 1 of the sequence, past its 3 header bytes, then 8 bytes for each sync block.
    // Sequence 7, sync block 1 gives 1051 * 80 + 3 + 8 = 84091. The pack follows 3 bytes of sync
    // block header.
    unsigned char* at = f.data() + (sequence * 150 + 1) * 80 + 3 + sync * 8;
    at[0] = 0x70;
    at[1] = 0x05;
    at[2] = 0xFF;
    std::memcpy(at + 3, pack, 5);
}

} // namespace

TEST(DvFrame, BuffersAndCopies)
{
    const std::string bytes = "0123456789";
    dvFrame copy(10, bytes.data());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.data()), 10), bytes);
    // A new frame has no number even when it is built from data.
    EXPECT_EQ(copy.id(), dvFrame::noId);
    EXPECT_EQ(copy.access(), 0);

    // The same size keeps the buffer and what it holds.
    unsigned char* before = copy.data();
    EXPECT_TRUE(copy.init(10));
    EXPECT_EQ(copy.data(), before);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.data()), 10), bytes);

    dvFrame empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.data(), nullptr);
    // A copy needs bytes on both sides: an empty source, an empty target and a null target are
    // each refused.
    EXPECT_FALSE(empty.copyTo(&copy));
    EXPECT_FALSE(copy.copyTo(&empty));
    EXPECT_FALSE(copy.copyTo(static_cast<dvFrame*>(nullptr)));
    EXPECT_FALSE(empty.fillGray());

    // From a large frame into a smaller one: as much as the smaller holds; the number stays.
    dvFrame pal(kPal);
    std::memset(pal.data(), 0xAB, kPal);
    pal.setId(57);
    dvFrame ntsc(kNtsc);
    std::memset(ntsc.data(), 0, kNtsc);
    ntsc.setId(3);
    EXPECT_TRUE(pal.copyTo(&ntsc));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ntsc.data()), kNtsc), std::string(kNtsc, '\xAB'));
    EXPECT_EQ(ntsc.id(), 3u);
    std::memset(pal.data(), 0, kPal);
    EXPECT_TRUE(ntsc.copyTo(&pal));
    // Only the smaller frame's 120000 bytes are copied back, so byte 119999 is new and byte 120000
    // keeps the zero set above.
    EXPECT_EQ(pal.data()[kNtsc - 1], 0xAB);
    EXPECT_EQ(pal.data()[kNtsc], 0);
}

namespace {

struct GreyRow {
    const char* name;
    uint32_t size;
    uint32_t sequences; // per channel
    uint32_t channels;
    bool fiftyFields;
    unsigned char signalType; // of the VAUX source pack
    int width;
    int height;
};

// Each size is channels * sequences * 150 * 80, for example 2 * 12 * 12000 = 288000. A new row has
// to keep to this, because the block walk below takes its bounds from these columns.
const GreyRow kGreyRows[] = {
    {"Ntsc", kNtsc, 10, 1, false, 0, 720, 480},
    {"Pal", kPal, 12, 1, true, 0, 720, 576},
    {"Ntsc50", 240000, 10, 2, false, 4, 720, 480},
    {"Pal50", 288000, 12, 2, true, 4, 720, 576},
};

} // namespace

TEST(DvFrame, GreyFramesKeepTheDifStructureOfTheirSystem)
{
    for (const GreyRow& row : kGreyRows) {
        SCOPED_TRACE(row.name);
        dvFrame f(row.size);
        // A pattern that matches none of the expected values, so a byte that fillGray() leaves
        // untouched fails the checks.
        std::memset(f.data(), 0x55, row.size);
        ASSERT_TRUE(f.fillGray());
        uint32_t blocks = 0;
        for (uint32_t c = 0; c < row.channels; ++c) {
            for (uint32_t s = 0; s < row.sequences; ++s) {
                for (uint32_t b = 0; b < 150; ++b) {
                    const unsigned char* block = f.data() + ((c * row.sequences + s) * 150 + b) * 80;
                    // Kind and number within the sequence: header, subcode, VAUX, audio, video.
                    unsigned char kind = 0x9F;
                    // Video blocks are numbered without the audio block that precedes each group
                    // of 15: block 7 is video 0, block 21 is 14, block 23 is 15 and block 149 is
                    // 134. For blocks 0 to 6 the unsigned arithmetic wraps, but the branches below
                    // replace the result.
                    uint32_t number = b - 7 - (b - 6) / 16;
                    if (b == 0) {
                        kind = 0x1F;
                        number = 0;
                    } else if (b <= 2) {
                        kind = 0x3F;
                        number = b - 1;
                    } else if (b <= 5) {
                        kind = 0x5F;
                        number = b - 3;
                    } else if ((b - 6) % 16 == 0) {
                        kind = 0x7F;
                        // Audio blocks stand at 6, 22, 38 and so on to 134, numbered 0 to 8.
                        number = (b - 6) / 16;
                    }
                    ASSERT_EQ(block[0], kind) << c << "," << s << "," << b;
                    // The sequence is in the upper four bits, the channel in bit 3, and the low
                    // three bits are set: sequence 9 of channel 1 gives 0x9F.
                    ASSERT_EQ(block[1], s * 16 + c * 8 + 7) << c << "," << s << "," << b;
                    ASSERT_EQ(block[2], number) << c << "," << s << "," << b;
                    if (b == 0) {
                        ASSERT_EQ(block[3], row.fiftyFields ? 0xBF : 0x3F) << "the system flag";
                    }
                    if (b >= 3 && b <= 5) {
                        // The source pack where decoders look for it.
                        ASSERT_EQ(block[3 + 9 * 5], 0x60);
                        // Packs are 5 bytes long and start after the 3 header bytes, so this is
                        // the fourth byte of the tenth pack. Pal50 expects 0xC0 | 0x20 | 4 = 0xE4.
                        ASSERT_EQ(block[3 + 9 * 5 + 3], 0xC0 | (row.fiftyFields ? 0x20 : 0) | row.signalType);
                    }
                    ++blocks;
                }
            }
        }
        EXPECT_EQ(blocks, row.channels * row.sequences * 150);
    }

    // A size that is no DV size: one channel of its system, 0xFF behind the last sequence.
    dvFrame between(130000);
    ASSERT_TRUE(between.fillGray());
    // This is the last block of sequence 9: 9 * 16 + 7 is 0x97. The 130000 bytes hold ten whole
    // sequences, which end at 120000.
    EXPECT_EQ(between.data()[(9 * 150 + 149) * 80 + 1], 0x97);
    for (uint32_t i = 120000; i < 130000; ++i)
        ASSERT_EQ(between.data()[i], 0xFF) << i;

    // One byte less than the smallest frame is refused rather than partly filled.
    dvFrame tooSmall(kNtsc - 1);
    EXPECT_FALSE(tooSmall.fillGray());
}

TEST(DvFrame, FFmpegDecodesAGreyFrameToAMidGreyPictureOfItsSize)
{
    for (const GreyRow& row : kGreyRows) {
        SCOPED_TRACE(row.name);
        dvFrame f(row.size);
        ASSERT_TRUE(f.fillGray());
        // Unlike the check of single fields above, this puts the whole frame, picture data
        // included, before a real decoder.
        const std::optional<dvtest::decodedPicture> picture =
            dvtest::decodeDv(std::string(reinterpret_cast<char*>(f.data()), row.size));
        ASSERT_TRUE(picture) << "FFmpeg refuses the frame";
        EXPECT_EQ(picture->width, row.width);
        EXPECT_EQ(picture->height, row.height);
        EXPECT_TRUE(picture->grey);
    }
}

TEST(DvFrame, DateAndTimeRoundTrip)
{
    struct Row {
        const char* name;
        uint32_t size;
        vcore::daytime written;
        int millisRead; // whole frames of the system's rate
    };
    // The pack stores a frame number, so milliseconds are rounded down to a frame: 500 ms is frame
    // 12 at 25 per second and reads back as 480; 999 ms is frame 29 at 30 per second and reads
    // back as 966.
    const Row rows[] = {
        {"NtscHalfSecond", kNtsc, timeOf(2024, 3, 5, 12, 34, 56, 500), 500},
        {"PalHalfSecond", kPal, timeOf(2024, 3, 5, 12, 34, 56, 500), 480},
        {"NtscRoundsDown", kNtsc, timeOf(2009, 12, 31, 23, 59, 59, 999), 966},
        {"PalRoundsDown", kPal, timeOf(2009, 12, 31, 23, 59, 59, 999), 960},
        {"Midnight", kPal, timeOf(2000, 1, 1, 0, 0, 0, 0), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dvFrame f(row.size);
        ASSERT_TRUE(f.fillGray());
        ASSERT_TRUE(f.setDate(row.written));
        // The start values differ from the rows' dates, so a field that getDate() forgets to set
        // is noticed.
        vcore::daytime read = timeOf(1999, 6, 6, 6, 6, 6, 6);
        ASSERT_TRUE(f.getDate(read));
        EXPECT_EQ(read.wYear, row.written.wYear);
        EXPECT_EQ(read.wMonth, row.written.wMonth);
        EXPECT_EQ(read.wDay, row.written.wDay);
        EXPECT_EQ(read.wHour, row.written.wHour);
        EXPECT_EQ(read.wMinute, row.written.wMinute);
        EXPECT_EQ(read.wSecond, row.written.wSecond);
        EXPECT_EQ(read.wMilliseconds, row.millisRead);
        EXPECT_EQ(read, timeOf(row.written.wYear, row.written.wMonth, row.written.wDay, row.written.wHour,
                               row.written.wMinute, row.written.wSecond, row.millisRead))
            << "the ticks follow the fields";
    }
}

TEST(DvFrame, DatePacksAsWritten)
{
    dvFrame f(kNtsc);
    ASSERT_TRUE(f.fillGray());
    ASSERT_TRUE(f.setDate(timeOf(2024, 11, 28, 21, 7, 3, 400)));
    // Sequences 5 to 9, both subcode blocks, sync blocks 4 and 5; frame 400 ms at 30 is 12.
    for (int s = 0; s < 10; ++s) {
        for (int block = 1; block <= 2; ++block) {
            // Sync block 4 lies 4 * 8 = 32 bytes behind the block's header; block 5, with the
            // time, follows 8 bytes later.
            const unsigned char* sync = f.data() + (s * 150 + block) * 80 + 3 + 32;
            if (s < 5) {
                // The first half of the sequences gets no date: the pack's first byte is still the
                // 0xFF of an empty pack.
                EXPECT_EQ(sync[3], 0xFF) << s;
                continue;
            }
            // Values are stored as decimal digits, four bits each, with unused high bits set: day
            // 28 is 0x28 | 0xC0 = 0xE8 and month 11 is 0x11 | 0xE0 = 0xF1. The sync block headers
            // differ between the two subcode blocks; the packs are the same.
            const unsigned char date[8] = {0x75, static_cast<unsigned char>(block == 1 ? 0x34 : 0x3A), 0xFF, 0x62,
                                           0xFF, 0xE8, 0xF1, 0x24};
            const unsigned char time[8] = {static_cast<unsigned char>(block == 1 ? 0x70 : 0x00),
                                           static_cast<unsigned char>(block == 1 ? 0x05 : 0x0B),
                                           0xFF, 0x63, 0xD2, 0x83, 0x87, 0xE1};
            EXPECT_EQ(std::memcmp(sync, date, 8), 0) << s << "," << block;
            EXPECT_EQ(std::memcmp(sync + 8, time, 8), 0) << s << "," << block;
        }
    }
}

TEST(DvFrame, DateFromPacksFoundFirst)
{
    const unsigned char date[5] = {0x62, 0xFF, 0xC5, 0xE3, 0x24};   // 5.3.2024
    const unsigned char time[5] = {0x63, 0xD5, 0xD6, 0xB4, 0xD2};   // 12:34:56, frame 15
    const unsigned char badTime[5] = {0x63, 0xC0, 0xE0, 0x80, 0xC0}; // 60 seconds: refused
    struct Row {
        const char* name;
        uint32_t size;
        bool datePack;
        int dateSequence;
        bool found;
        int millis;
    };
    // Frame 15 is 500 ms at 30 frames per second and 600 ms at 25. A date pack in sequence 8
    // counts as missing, because the scan has ended by then.
    const Row rows[] = {
        {"NtscFrame15", kNtsc, true, 6, true, 500},
        {"PalFrame15", kPal, true, 6, true, 600},
        {"DateInALaterSequence", kPal, true, 8, false, 600},
        {"NoDatePack", kNtsc, false, 0, false, 500},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dvFrame f(row.size);
        ASSERT_TRUE(f.fillGray());
        // The bad pack comes before the good one in the same sequence, so getDate() has to pass
        // over it and go on searching instead of giving up.
        putPack(f, 7, 0, badTime);
        putPack(f, 7, 1, time);
        putPack(f, 9, 2, time); // never reached: the scan ends after sequence 7
        if (row.datePack)
            putPack(f, row.dateSequence, 3, date);
        vcore::daytime read = timeOf(2001, 2, 3, 4, 5, 6, 7);
        // A false result does not mean that nothing was changed: without a date pack the time
        // fields are still filled in, as the checks below show, and only the date keeps its old
        // value.
        EXPECT_EQ(f.getDate(read), row.found);
        EXPECT_EQ(read.wHour, 12);
        EXPECT_EQ(read.wMinute, 34);
        EXPECT_EQ(read.wSecond, 56);
        EXPECT_EQ(read.wMilliseconds, row.millis);
        if (row.found) {
            EXPECT_EQ(read.wYear, 2024);
            EXPECT_EQ(read.wMonth, 3);
            EXPECT_EQ(read.wDay, 5);
        } else {
            EXPECT_EQ(read.wYear, 2001) << "date fields stay as they were";
            EXPECT_EQ(read.wMonth, 2);
            EXPECT_EQ(read.wDay, 3);
        }
    }
}

TEST(DvFrame, ShortBuffersAreNeverOverrun)
{
    // Each call needs the bytes it touches; a smaller frame answers false or 0.
    dvFrame dateTooShort(108130);
    vcore::daytime t = timeOf(2024, 1, 2, 3, 4, 5, 0);
    EXPECT_FALSE(dateTooShort.getDate(t));
    EXPECT_FALSE(dateTooShort.setDate(t));
    dvFrame palSetTooShort(130000); // 12 sequences by its size, but not their bytes
    // Twelve sequences would need 144000 bytes.
    EXPECT_FALSE(palSetTooShort.setDate(t));
    // The first left sample takes bytes 488 and 489, so 489 bytes are one too few. The 0 returned
    // here looks the same as a silent sample.
    dvFrame audioTooShort(489);
    EXPECT_EQ(audioTooShort.getAudioLeft(), 0);
    EXPECT_EQ(audioTooShort.getAudioRight(), 0);
    dvFrame empty;
    EXPECT_FALSE(empty.getDate(t));
    EXPECT_EQ(empty.getAudioRight(), 0);
}

TEST(DvFrame, FirstAudioSamples)
{
    struct Row {
        const char* name;
        uint32_t size;
        unsigned char systemFlag;
        // The right side starts in the second half of the sequences: 60000 is five sequences of
        // 12000 bytes, 72000 is six. Within a sequence, 488 is 6 * 80 + 8, inside the first audio
        // block.
        uint32_t right;
    };
    const Row rows[] = {
        {"Ntsc", kNtsc, 0x00, 488 + 60000},
        {"Pal", kPal, 0x80, 488 + 72000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dvFrame f(row.size);
        // Apart from the flag and the four sample bytes the frame is zero, so a read from a wrong
        // place does not give the expected values.
        std::memset(f.data(), 0, row.size);
        f.data()[3] = row.systemFlag;
        // The byte order matters: read the other way round, these two bytes would give -257.
        f.data()[488] = 0xFF; // -2, big-endian
        f.data()[489] = 0xFE;
        f.data()[row.right] = 0x12;
        f.data()[row.right + 1] = 0x34;
        EXPECT_EQ(f.getAudioLeft(), -2);
        EXPECT_EQ(f.getAudioRight(), 0x1234);
    }
}
