/*
 * Writes .dv files and reads them back, comparing the bytes with an image built separately. A file
 * is a row of equal records: 4 bytes of frame size, 4 of time per frame, the frame, then zeros up
 * to the sector. The writer sets the frame size, opens the file and then makes its buffer, because
 * the record's size depends on the volume's alignment. The reader learns the frame size from the
 * first record unless the caller gives one, and finds frame n at n times the record size. Other
 * tests use files with a made-up first record, or one that is still growing.
 */
#include "fenrow/dv/dvPlayFile.h"
#include "fenrow/dv/dvRecFile.h"
#include "fenrow/dv/internal/alignedBuffer.h"
#include "fenrow/dv/tests/dvTestFiles.h"
#include "tests/support/fakeVolumeFacts.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using vvideo::dvPlayFile;
using vvideo::dvRecFile;
using vvideo::internal::alignedBuffer;

namespace {

// In units of 100 nanoseconds: 40 milliseconds, or 25 frames a second.
constexpr uint32_t kPalTime = 400000;

// The writer as the frame store drives it: one whole record per frame, from aligned memory.
class recordWriter {
public:
    recordWriter(uint32_t frameSize, const char16_t* name) : _frameSize(frameSize)
    {
        _file.setFrameSize(frameSize);
        _opened = _file.open(name);
        // Allocated after the open, because the alignment comes from the opened file; one that
        // could not be opened reports 1. The sum is made in 64 bits so that it cannot wrap.
        _record.allocate(_file.alignSize(frameSize + 8ULL));
    }

    bool opened() const { return _opened; }
    dvRecFile& file() { return _file; }

    bool write(uint32_t n)
    {
        // Clears the padding behind the frame too, since the comparison expects zeros there.
        std::memset(_record.data(), 0, _record.size());
        std::string header(8, '\0');
        dvtest::put32(header, 0, _frameSize);
        dvtest::put32(header, 4, kPalTime);
        std::memcpy(_record.data(), header.data(), 8);
        const std::string frame = dvtest::numberedFrame(_frameSize, n);
        std::memcpy(_record.data() + 8, frame.data(), _frameSize);
        uint32_t done = 0;
        // A write that stores less than the whole record counts as failed.
        return _file.write(_record.data(), static_cast<uint32_t>(_record.size()), &done) && done == _record.size();
    }

private:
    uint32_t _frameSize;
    dvRecFile _file;
    alignedBuffer _record;
    bool _opened = false;
};

// What a .dv file of `frames` numbered frames holds, built here from the layout alone.
std::string expectedFile(uint32_t frameSize, uint32_t recordSize, uint32_t frames)
{
    std::string image(static_cast<size_t>(recordSize) * frames, '\0');
    for (uint32_t n = 0; n < frames; ++n) {
        const size_t at = static_cast<size_t>(n) * recordSize;
        dvtest::put32(image, at, frameSize);
        dvtest::put32(image, at + 4, kPalTime);
        // Replaces exactly as many bytes as it puts in, so the image keeps its length and the
        // padding stays zero.
        image.replace(at + 8, frameSize, dvtest::numberedFrame(frameSize, n));
    }
    return image;
}

// Gives the frame without the 8 bytes before it. An empty string means that the read failed or was
// short, so the tests use it for "no frame here".
std::string readData(dvPlayFile& f, uint32_t n)
{
    std::string out(n, '\0');
    uint32_t done = 0;
    if (!f.read(out.data(), n, &done) || done != n)
        return "";
    return out;
}

// `recordSize` is the frame and its 8 bytes rounded up to the sector: 120008 becomes 235 * 512 =
// 120320, or 30 * 4096 = 122880.
struct LayoutRow {
    const char* name;
    uint32_t sector;
    uint32_t frameSize;
    uint32_t recordSize;
};

class DvFileLayout : public testing::TestWithParam<LayoutRow> {};

} // namespace

TEST_P(DvFileLayout, WrittenAndReadBack)
{
    const LayoutRow& row = GetParam();
    vtest::FakeVolumeFacts volume(row.sector);
    constexpr uint32_t kFrames = 11;
    {
        // The writer lives only in this block, so it is gone before the file's bytes are read.
        recordWriter writer(row.frameSize, u"rec.dv");
        ASSERT_TRUE(writer.opened());
        EXPECT_EQ(writer.file().alignment(), row.sector);
        EXPECT_EQ(writer.file().alignSize(row.frameSize + 8ULL), row.recordSize);
        for (uint32_t n = 0; n < kFrames; ++n)
            ASSERT_TRUE(writer.write(n)) << n;
        EXPECT_TRUE(writer.file().flush());
    }
    const std::string bytes = vtest::readFile("rec.dv");
    ASSERT_EQ(bytes.size(), static_cast<size_t>(row.recordSize) * kFrames);
    EXPECT_TRUE(bytes == expectedFile(row.frameSize, row.recordSize, kFrames)) << "byte for byte";
    // A record's frame starts 8 bytes in, and its number comes first; for "Pal512" that is at 10 *
    // 144384 + 8 = 1443848.
    EXPECT_EQ(dvtest::get32(bytes, 10 * static_cast<size_t>(row.recordSize) + 8), 10u) << "frame 10 at 10 R";

    dvPlayFile reader;
    ASSERT_TRUE(reader.open(u"rec.dv", 0));
    EXPECT_EQ(reader.alignment(), row.sector);
    EXPECT_EQ(reader.frameSize(), row.frameSize);
    EXPECT_EQ(reader.bufferSize(), row.recordSize);
    EXPECT_EQ(reader.frameCount(), kFrames);
    for (uint32_t n = 0; n < kFrames; ++n)
        ASSERT_TRUE(readData(reader, row.frameSize) == dvtest::numberedFrame(row.frameSize, n)) << n;
    EXPECT_EQ(readData(reader, row.frameSize), "") << "behind the last record";
    ASSERT_TRUE(reader.seekFrame(3));
    // readFrame loads the whole record into the reader's own buffer, so the frame size is at 0 and
    // the frame's number at 8, where read leaves those first 8 bytes out.
    ASSERT_TRUE(reader.readFrame());
    EXPECT_EQ(dvtest::get32(std::string(reinterpret_cast<char*>(reader.data()), 12), 0), row.frameSize);
    EXPECT_EQ(dvtest::get32(std::string(reinterpret_cast<char*>(reader.data()), 12), 8), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DvFileLayout,
    testing::Values(LayoutRow{"Pal512", 512, 144000, 144384}, LayoutRow{"Pal4096", 4096, 144000, 147456},
                    LayoutRow{"Ntsc512", 512, 120000, 120320}, LayoutRow{"Ntsc4096", 4096, 120000, 122880}),
    [](const testing::TestParamInfo<LayoutRow>& info) { return info.param.name; });

TEST(DvPlayFile, EmptyFileIsPalWithoutFrames)
{
    vtest::writeFile("empty.dv", "");
    dvPlayFile reader;
    ASSERT_TRUE(reader.open(u"empty.dv", 0));
    EXPECT_EQ(reader.frameSize(), 144000u);
    EXPECT_EQ(reader.frameCount(), 0u);
    // Frame 0 equals the count here, but with no records even that position is refused.
    EXPECT_FALSE(reader.seekFrame(0));
    EXPECT_EQ(readData(reader, 144000), "");
    // With no frames there is nothing to divide by, so the answer is 0.
    EXPECT_EQ(reader.loopedFrame(5), 0);
}

TEST(DvPlayFile, FirstRecordNamesTheFrameSize)
{
    struct Row {
        const char* name;
        uint32_t claimed;
        bool opens;
        uint32_t frameSize;
    };
    // A size of 0 falls back to 144000. 0xFFFFFFF8 plus 8 is exactly 2^32, which would be 0 in 32
    // bits, so it must be refused and not taken for a tiny record.
    const Row rows[] = {
        {"Zero", 0, true, 144000},
        {"Ntsc", 120000, true, 120000},
        {"Dv50", 240000, true, 240000},
        {"WrapsTheRecordSize", 0xFFFFFFF8, false, 0},
        {"NoDvSize", 1000, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Shorter than a whole record in every row that opens: the size is taken from the first
        // bytes alone.
        std::string record(4096, '\0');
        dvtest::put32(record, 0, row.claimed);
        ASSERT_TRUE(vtest::writeFile("claim.dv", record));
        dvPlayFile reader;
        EXPECT_EQ(reader.open(u"claim.dv", 0), row.opens);
        EXPECT_EQ(reader.opened(), row.opens);
        if (row.opens)
            EXPECT_EQ(reader.frameSize(), row.frameSize);
        else
            EXPECT_EQ(reader.data(), nullptr);
    }

    // A size given by the caller is taken as it is, whatever the file holds.
    dvPlayFile reader;
    // The last row left a claimed size of 1000 in the file, which was refused above when the
    // reader had to find the size itself.
    ASSERT_TRUE(reader.open(u"claim.dv", 120000));
    EXPECT_EQ(reader.frameSize(), 120000u);
    EXPECT_FALSE(reader.open(u"missing.dv", 0));
    // The failed open also ends the earlier one, so the reader is not left on the old file.
    EXPECT_FALSE(reader.opened());
}

TEST(DvPlayFile, FollowsAGrowingFile)
{
    recordWriter writer(144000, u"grow.dv");
    ASSERT_TRUE(writer.opened());
    for (uint32_t n = 0; n < 5; ++n)
        ASSERT_TRUE(writer.write(n));
    dvPlayFile reader;
    ASSERT_TRUE(reader.open(u"grow.dv", 0));
    EXPECT_EQ(reader.frameCount(), 5u);
    // The position right behind the last record is allowed, so that a reader can wait there for
    // the next one.
    ASSERT_TRUE(reader.seekFrame(5));
    EXPECT_EQ(readData(reader, 144000), "") << "the sixth record is not there yet";
    ASSERT_TRUE(writer.write(5));
    // Counts the records again and leaves the position alone; the failed read did not move it
    // either, so the next read needs no seek.
    reader.refresh();
    EXPECT_EQ(reader.frameCount(), 6u);
    EXPECT_TRUE(readData(reader, 144000) == dvtest::numberedFrame(144000, 5)) << "read where the record appeared";
}

TEST(DvPlayFile, PositionsAndFrameNumbers)
{
    {
        recordWriter writer(120000, u"ten.dv");
        for (uint32_t n = 0; n < 10; ++n)
            ASSERT_TRUE(writer.write(n));
    }
    dvPlayFile reader;
    ASSERT_TRUE(reader.open(u"ten.dv", 0));
    // The record's size depends on the volume the test runs on, so the positions are given as
    // multiples of it.
    const uint64_t r = reader.bufferSize();
    struct Row {
        const char* name;
        int64_t frame;
        uint64_t position;
    };
    // Negative frames go to the start and frames past the count to the last record, 17 to 9. The
    // count itself is kept as it is, because the next record will appear there.
    const Row rows[] = {
        {"Negative", -3, 0},
        {"PastTheEnd", 10 + 7, 9 * r},
        {"Count", 10, 10 * r},
        {"Inside", 4, 4 * r},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(reader.seekFrame(row.frame));
        EXPECT_EQ(reader.pos(), row.position);
    }

    // A frame larger than the record would read past it: nothing is read.
    ASSERT_TRUE(reader.seekFrame(2));
    std::string big(r, '\0');
    uint32_t done = 77;
    // r - 7 bytes and the 8 before them make r + 1, one byte more than the record. `done` starts
    // at 77 to show that it is cleared.
    EXPECT_FALSE(reader.read(big.data(), static_cast<uint32_t>(r - 7), &done));
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(reader.pos(), 2 * r);
    EXPECT_TRUE(readData(reader, 120000) == dvtest::numberedFrame(120000, 2));
    EXPECT_EQ(reader.pos(), 3 * r);

    struct NumberRow {
        int64_t n;
        int64_t looped;
        int64_t shorted;
    };
    // `looped` wraps in both directions: 12 gives 2, and -11 gives 9. `shorted` only limits the
    // upper end: 12 gives 9, while -1 and -11 come back unchanged.
    const NumberRow numbers[] = {{-1, 9, -1}, {12, 2, 9}, {10, 0, 9}, {9, 9, 9}, {-11, 9, -11}, {3, 3, 3}};
    for (const NumberRow& row : numbers) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(reader.loopedFrame(row.n), row.looped);
        EXPECT_EQ(reader.shortedFrame(row.n), row.shorted);
    }
}

TEST(DvRecFile, CreatesAnewAndKeepsItsName)
{
    ASSERT_TRUE(vtest::writeFile("old.dv", std::string(5000, 'x')));
    recordWriter writer(144000, u"old.dv");
    ASSERT_TRUE(writer.opened());
    EXPECT_EQ(writer.file().len(), 0u) << "the old file is emptied";
    ASSERT_TRUE(writer.write(0));
    writer.file().close();
    // Without a name the earlier one is used again, and the file is emptied again, including the
    // record just written.
    ASSERT_TRUE(writer.file().open(nullptr)) << "the stored name";
    EXPECT_EQ(writer.file().len(), 0u);

    // A record that would not fit in 32 bits gets no buffer.
    dvRecFile huge;
    // 0xFFFFFFF8 + 8 is 2^32, one more than 32 bits can hold.
    EXPECT_FALSE(huge.setFrameSize(0xFFFFFFF8));
    EXPECT_EQ(huge.data(), nullptr);
    EXPECT_EQ(huge.bufferSize(), 0u);

    dvRecFile nowhere;
    EXPECT_FALSE(nowhere.open(u"no/such/folder/rec.dv"));
    EXPECT_FALSE(nowhere.opened());
    EXPECT_EQ(nowhere.alignment(), 1u);
}

TEST(DvPlayFile, MediaTypeOfTheFrames)
{
    struct Row {
        const char* name;
        uint32_t frameSize;
        uint32_t timePerFrame;
        uint32_t height;
        int64_t expectedTime;
    };
    // The height follows from the frame size, 576 lines for 144000 and 480 for 120000. The time is
    // the record's own, 333667 in the second row, and only a 0 is replaced, by 333333 for 120000.
    const Row rows[] = {
        {"PalAsWritten", 144000, 400000, 576, 400000},
        {"NtscWithItsTime", 120000, 333667, 480, 333667},
        {"NoTimeTakesTheSystems", 120000, 0, 480, 333333},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string record(4096, '\0');
        dvtest::put32(record, 0, row.frameSize);
        dvtest::put32(record, 4, row.timePerFrame);
        ASSERT_TRUE(vtest::writeFile("typed.dv", record));
        dvPlayFile reader;
        ASSERT_TRUE(reader.open(u"typed.dv", 0));
        EXPECT_EQ(reader.mediaType().frameSize(), row.frameSize);
        EXPECT_EQ(reader.mediaType().height(), row.height);
        EXPECT_EQ(reader.mediaType().timePerFrame(), row.expectedTime);
    }
    // The type is there as soon as the frame size is set; no file has to be open.
    dvRecFile writer;
    writer.setFrameSize(120000);
    EXPECT_EQ(writer.mediaType().majortype, MEDIATYPE_Video);
    EXPECT_EQ(writer.mediaType().timePerFrame(), 333333);
}
