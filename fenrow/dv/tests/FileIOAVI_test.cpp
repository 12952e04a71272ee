/*
 * Records numbered frames through dvAVIFile and FileIOAVI on a volume with a chosen sector size,
 * then checks the closed file's bytes and reads the frames back. The ten-frame tests compare the
 * file with an image that expectedTenFrames builds from offsets alone, so a writer and a reader
 * that share a mistake cannot hide it from each other. The other tests look at single fields,
 * refusals and printed errors. Unbuffered files pad each chunk to whole sectors and keep 8 bytes
 * before the data in the caller's buffer; buffered ones do neither.
 */
#include "fenrow/dv/FileIOAVI.h"
#include "fenrow/dv/dvAVIFile.h"
#include "fenrow/dv/internal/alignedBuffer.h"
#include "fenrow/dv/tests/dvTestFiles.h"
#include "tests/support/fakeVolumeFacts.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using dvtest::fourccAt;
using dvtest::get16;
using dvtest::get32;
using dvtest::get64;
using dvtest::numberedFrame;
using dvtest::put32;
using vvideo::dvAVIFile;
using vvideo::FileIOAVI;
using vvideo::internal::alignedBuffer;

namespace {

// A frame written as the frame store writes: 8 free bytes, the data, room up to the slot.
bool writeNumbered(dvAVIFile& avi, alignedBuffer& buffer, uint32_t frameSize, uint32_t n)
{
    const std::string frame = numberedFrame(frameSize, n);
    std::memcpy(buffer.data() + 8, frame.data(), frameSize);
    return avi.writeFrame(reinterpret_cast<char*>(buffer.data()), frameSize, static_cast<uint32_t>(buffer.size()));
}

// The same for FileIOAVI, whose writeFrame takes the buffer size before the data size, the reverse
// of dvAVIFile. Both are uint32_t, so a swap would compile. Only unbuffered files want the 8 free
// bytes; a buffered file takes the data from the start of the buffer.
bool writeNumbered(FileIOAVI& avi, alignedBuffer& buffer, uint32_t frameSize, uint32_t n, bool unbuffered)
{
    const std::string frame = numberedFrame(frameSize, n);
    std::memcpy(buffer.data() + (unbuffered ? 8 : 0), frame.data(), frameSize);
    return avi.writeFrame(reinterpret_cast<char*>(buffer.data()), static_cast<uint32_t>(buffer.size()), frameSize);
}

struct TenFramesRow {
    const char* name;
    uint32_t sector;
    uint32_t frameSize;
    uint32_t header; // the header block
    uint32_t slot;   // a frame chunk with its filler
};

// The file a recording of ten numbered frames leaves, built from the layout alone.
std::string expectedTenFrames(const TenFramesRow& row)
{
    // The frame size alone tells the two standards apart here: 144000 bytes is 625/50, anything
    // else is treated as 525/60.
    const bool pal = row.frameSize == 144000;
    const uint32_t frames = 10;
    // The standard index follows the last frame and takes 16384 bytes, then comes the legacy
    // index. For Pal512 that is 16896 + 10 * 144384 = 1460736 and 1477120, and the file ends one
    // sector later at 1477632.
    const uint64_t indexAt = row.header + static_cast<uint64_t>(frames) * row.slot;
    const uint64_t oldIndexAt = indexAt + 16384;
    const uint32_t oldIndexTotal = row.sector; // 8 + 160 + 8 bytes fit one sector
    // Starts zeroed, so reserved fields and unused index entries need no line of their own below.
    std::string f(oldIndexAt + oldIndexTotal, '\0');
    auto fcc = [&](size_t at, const char* code) { f.replace(at, 4, code, 4); };

    fcc(0, "RIFF");
    put32(f, 4, static_cast<uint32_t>(f.size() - 8));
    fcc(8, "AVI ");
    fcc(12, "LIST");
    // List sizes count from the list's type code: 20 + 16844 = 16864, where the JUNK chunk starts.
    put32(f, 16, 16844);
    fcc(20, "hdrl");
    fcc(24, "avih");
    put32(f, 28, 56);
    const uint32_t avih[] = {pal ? 40000u : 33366u, 3600000, row.sector, 0x10010, frames, 0, 1, row.frameSize, 720,
                             pal ? 576u : 480u};
    for (size_t i = 0; i < 10; ++i)
        put32(f, 32 + 4 * i, avih[i]);
    fcc(88, "LIST");
    // 96 + 16500 = 16596, the start of the odml list. It is made of the type (4), strh (64), strf
    // (48) and the super index (16384), which keeps its full size however few entries are used.
    put32(f, 92, 16500);
    fcc(96, "strl");
    fcc(100, "strh");
    put32(f, 104, 56);
    fcc(108, "vids");
    fcc(112, "dvsd");
    // Scale and rate: 2500 / 100 is 25 frames a second, 2997 / 100 is 29.97.
    put32(f, 128, 100);
    put32(f, 132, pal ? 2500 : 2997);
    put32(f, 140, frames);
    put32(f, 144, row.frameSize);
    put32(f, 156, 0);
    put32(f, 160, 720 | (pal ? 576u : 480u) << 16); // rcFrame right and bottom
    fcc(164, "strf");
    put32(f, 168, 40);
    put32(f, 172, 40);
    put32(f, 176, 720);
    put32(f, 180, pal ? 576 : 480);
    put32(f, 184, 1 | 24 << 16);
    fcc(188, "dvsd");
    put32(f, 192, row.frameSize);
    fcc(212, "indx");
    put32(f, 216, 16376);
    put32(f, 220, 4); // 4 longs an entry, sub-type 0, type 0: an index of indexes
    put32(f, 224, 1);
    fcc(228, "00dc");
    // The super index's entries start 24 bytes into its data and take 16 bytes each: a 64-bit file
    // offset, the size of the standard index with its chunk header, and the number of frames it
    // covers. A second entry would start at 260.
    dvtest::put64(f, 244, indexAt);
    put32(f, 252, 16384);
    put32(f, 256, frames);
    fcc(16596, "LIST");
    put32(f, 16600, 260);
    fcc(16604, "odml");
    fcc(16608, "dmlh");
    put32(f, 16612, 248);
    put32(f, 16616, frames);
    fcc(16864, "JUNK");
    // Fills up to the 12 bytes of the movi list's header, which end the block: 16872 + 12 = 16884
    // for a header of 16896, so the first frame's chunk starts on a sector.
    put32(f, 16868, row.header - 16884);
    fcc(row.header - 12, "LIST");
    // Counted from the "movi" code up to the legacy index: the standard index lies inside the
    // list, idx1 behind it.
    put32(f, row.header - 8, static_cast<uint32_t>(oldIndexAt - (row.header - 4)));
    fcc(row.header - 4, "movi");

    for (uint32_t k = 0; k < frames; ++k) {
        const size_t at = row.header + static_cast<size_t>(k) * row.slot;
        fcc(at, "00dc");
        put32(f, at + 4, row.frameSize);
        f.replace(at + 8, row.frameSize, numberedFrame(row.frameSize, k));
        fcc(at + 8 + row.frameSize, "JUNK");
        // The filler's size leaves out both 8-byte chunk headers: 144384 - 144000 - 16 = 368.
        put32(f, at + 12 + row.frameSize, row.slot - row.frameSize - 16);
    }
    fcc(indexAt, "00ix");
    put32(f, indexAt + 4, 16376);
    put32(f, indexAt + 8, 2 | 1 << 24); // 2 longs an entry, type 1: an index of chunks
    put32(f, indexAt + 12, frames);
    fcc(indexAt + 16, "00dc");
    dvtest::put64(f, indexAt + 20, row.header);
    for (uint32_t k = 0; k < frames; ++k) {
        // Offsets are relative to the base written above and point at the data, past the chunk
        // header: frame 1 of Pal512 is at 144384 + 8 = 144392.
        put32(f, indexAt + 32 + 8 * k, k * row.slot + 8);
        put32(f, indexAt + 36 + 8 * k, row.frameSize);
    }
    fcc(oldIndexAt, "idx1");
    put32(f, oldIndexAt + 4, 16 * frames);
    for (uint32_t k = 0; k < frames; ++k) {
        const size_t at = oldIndexAt + 8 + 16 * k;
        fcc(at, "00dc");
        put32(f, at + 4, 0x10);
        // Unlike the standard index, this offset counts from the start of the file and points at
        // the chunk header, not at the data.
        put32(f, at + 8, row.header + k * row.slot);
        put32(f, at + 12, row.frameSize);
    }
    fcc(oldIndexAt + 168, "JUNK");
    put32(f, oldIndexAt + 172, oldIndexTotal - 176);
    return f;
}

// The first byte where two images differ, for a readable failure.
std::string firstDifference(const std::string& a, const std::string& b)
{
    // Sizes are compared first, which also keeps the loop's index inside both strings. An empty
    // result means the images are equal.
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "byte " + std::to_string(i);
    return "";
}

class AviTenFrames : public testing::TestWithParam<TenFramesRow> {};

} // namespace

TEST_P(AviTenFrames, WrittenByteForByteAndReadBack)
{
    const TenFramesRow& row = GetParam();
    // Comes before create(), since the sector size the file reports, and with it the slot and the
    // header block, is expected to be the volume's.
    vtest::FakeVolumeFacts volume(row.sector);
    {
        dvAVIFile avi;
        ASSERT_TRUE(avi.create(u"ten.avi", row.frameSize));
        EXPECT_TRUE(avi.opened());
        EXPECT_EQ(avi.getSectorSize(), row.sector);
        EXPECT_EQ(avi.getDataFrameSize(), row.frameSize);
        ASSERT_EQ(avi.getAVIFrameSize(), row.slot);
        EXPECT_EQ(avi.frames(), 0u) << "no frame limit";
        alignedBuffer buffer(avi.getAVIFrameSize());
        for (uint32_t k = 0; k < 10; ++k)
            ASSERT_TRUE(writeNumbered(avi, buffer, row.frameSize, k)) << k;
        EXPECT_EQ(avi.frame(), 10u);
        // The file has to be closed before its bytes are compared: the totals, the super index and
        // the legacy index belong to a finished file.
        avi.close();
        EXPECT_FALSE(avi.opened());
    }
    const std::string bytes = vtest::readFile("ten.avi");
    EXPECT_EQ(firstDifference(bytes, expectedTenFrames(row)), "");

    dvAVIFile avi;
    ASSERT_TRUE(avi.open(u"ten.avi"));
    EXPECT_EQ(avi.frames(), 10u);
    EXPECT_EQ(avi.getDataFrameSize(), row.frameSize);
    EXPECT_EQ(avi.getAVIFrameSize(), row.slot);
    alignedBuffer buffer(avi.getAVIFrameSize());
    // One read more than there are frames: the eleventh must give frame 0 again.
    for (uint32_t k = 0; k < 11; ++k) {
        // Overwrites what the last read left, so a read that fills too little of the buffer fails
        // the checks below.
        std::memset(buffer.data(), 0x5A, buffer.size());
        ASSERT_TRUE(avi.readFrame(reinterpret_cast<char*>(buffer.data()), 0, static_cast<uint32_t>(buffer.size())));
        const std::string got(reinterpret_cast<char*>(buffer.data()), buffer.size());
        EXPECT_EQ(fourccAt(got, 0), "00dc");
        EXPECT_TRUE(got.substr(8, row.frameSize) == numberedFrame(row.frameSize, k % 10)) << "frame " << k;
        // On disk a JUNK chunk follows the data, but the reader hands that part of the slot back
        // cleared, its chunk header included.
        EXPECT_TRUE(got.substr(8 + row.frameSize) == std::string(row.slot - 8 - row.frameSize, '\0'));
    }
    EXPECT_EQ(avi.frame(), 1u) << "after the last frame the first came again";
    // Seeking past the end wraps as reading does: 13 % 10 = 3.
    avi.seekFrame(13);
    EXPECT_EQ(avi.frame(), 3u);
    ASSERT_TRUE(avi.readFrame(reinterpret_cast<char*>(buffer.data()), 0, static_cast<uint32_t>(buffer.size())));
    EXPECT_EQ(get32(std::string(reinterpret_cast<char*>(buffer.data()), 12), 8), 3u);
}

// A slot is the data plus two 8-byte chunk headers, rounded up to whole sectors: 144016 bytes take
// 282 sectors of 512, which is 144384, or 36 of 4096, which is 147456.
INSTANTIATE_TEST_SUITE_P(
    Sizes, AviTenFrames,
    testing::Values(TenFramesRow{"Pal512", 512, 144000, 16896, 144384},
                    TenFramesRow{"Ntsc512", 512, 120000, 16896, 120320},
                    TenFramesRow{"Pal4096", 4096, 144000, 20480, 147456},
                    TenFramesRow{"Ntsc4096", 4096, 120000, 20480, 122880}),
    [](const testing::TestParamInfo<TenFramesRow>& info) { return info.param.name; });

// A standard index of 16384 bytes has a 32-byte head and 8 bytes an entry, so it holds (16384 -
// 32) / 8 = 2044 frames. One frame more makes the writer start a second index, whose own base and
// count are checked here.
TEST(FileIOAVI, SecondStandardIndexAtFrame2045)
{
    vtest::FakeVolumeFacts volume(512);
    FileIOAVI avi;
    // Small frames keep the file small; the index rules are those of any frame size.
    ASSERT_TRUE(avi.create("many.avi", 0, true, 3, 0, 16, 16, 2, 100));
    ASSERT_EQ(avi.aviFrameSize(), 512u);
    alignedBuffer buffer(512);
    for (uint32_t k = 0; k < 2045; ++k)
        ASSERT_TRUE(writeNumbered(avi, buffer, 100, k, true)) << k;
    avi.close();

    const std::string bytes = vtest::readFile("many.avi");
    EXPECT_EQ(get32(bytes, 224), 2u) << "two standard indexes";
    const uint64_t first = get64(bytes, 244);
    const uint64_t second = get64(bytes, 260);
    EXPECT_EQ(first, 16896u + 2044u * 512u);
    EXPECT_EQ(get32(bytes, 256), 2044u);
    EXPECT_EQ(second, first + 16384 + 512) << "behind the first index and frame 2044";
    EXPECT_EQ(get32(bytes, 272), 1u);
    EXPECT_EQ(get32(bytes, second + 12), 1u);
    EXPECT_EQ(get64(bytes, second + 20), first + 16384) << "its base: frame 2044's chunk";
    EXPECT_EQ(get32(bytes, first + 16384 + 8), 2044u) << "frame 2044's data";

    ASSERT_TRUE(avi.open("many.avi", true));
    EXPECT_EQ(avi.frames(), 2045u);
    // Reads across the border: 2043 is the last frame of the first index, 2044 the first of the
    // second.
    avi.seekFrame(2043);
    uint32_t size = 0;
    for (uint32_t k = 2043; k < 2045; ++k) {
        ASSERT_TRUE(avi.readFrame(reinterpret_cast<char*>(buffer.data()), 512, &size));
        EXPECT_EQ(size, 100u);
        EXPECT_EQ(get32(std::string(reinterpret_cast<char*>(buffer.data()), 12), 8), k);
    }
}

TEST(FileIOAVI, FrameChunkFiller)
{
    struct Row {
        const char* name;
        uint32_t sector;
        uint32_t frameSize;
        uint32_t junk;
    };
    // The junk is what the slot leaves after the data and two chunk headers, such as 122880 -
    // 120000 - 16 = 2864.
    const Row rows[] = {
        {"Pal512", 512, 144000, 368}, {"Ntsc512", 512, 120000, 304},
        {"Pal4096", 4096, 144000, 3440}, {"Ntsc4096", 4096, 120000, 2864},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vtest::FakeVolumeFacts volume(row.sector);
        dvAVIFile avi;
        ASSERT_TRUE(avi.create(u"one.avi", row.frameSize));
        alignedBuffer buffer(avi.getAVIFrameSize());
        ASSERT_TRUE(writeNumbered(avi, buffer, row.frameSize, 1));
        avi.close();
        const std::string bytes = vtest::readFile("one.avi");
        const size_t chunk = row.sector == 512 ? 16896 : 20480;
        EXPECT_EQ(fourccAt(bytes, chunk + 8 + row.frameSize), "JUNK");
        EXPECT_EQ(get32(bytes, chunk + 12 + row.frameSize), row.junk);
    }
}

TEST(FileIOAVI, CreateRefusals)
{
    struct Row {
        const char* name;
        int codecKind;
        int sampling;
    };
    const Row rows[] = {{"Dv444", 1, 444}, {"UnknownCodec", 3, 420}, {"NegativeCodec", -1, 420}};
    // An existing file shows whether a refused create() truncated it: the arguments must be
    // checked before the file is opened.
    ASSERT_TRUE(vtest::writeFile("kept.avi", "old"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileIOAVI avi;
        EXPECT_FALSE(avi.create("kept.avi", 0, true, 3, row.sampling, 720, 576, row.codecKind, 0));
        EXPECT_FALSE(avi.opened());
        EXPECT_STRNE(avi.lastError(), "");
        EXPECT_EQ(vtest::readFile("kept.avi"), "old") << "nothing touched";
    }
    FileIOAVI avi;
    EXPECT_FALSE(avi.create(nullptr, 0, true, 3, 420, 720, 576, 1, 0));
    EXPECT_FALSE(avi.create("no/such/folder/x.avi", 0, true, 3, 420, 720, 576, 1, 0));
    EXPECT_FALSE(avi.opened());
    // The same object creates a file after two refusals, so a failed create() must leave it
    // usable. While it holds this file, both create() and open() are refused.
    ASSERT_TRUE(avi.create("open.avi", 0, true, 3, 420, 720, 576, 1, 0));
    EXPECT_FALSE(avi.create("other.avi", 0, true, 3, 420, 720, 576, 1, 0)) << "one file at a time";
    EXPECT_FALSE(avi.open("open.avi", true));
}

TEST(FileIOAVI, CodecTable)
{
    struct Row {
        const char* name;
        int codecKind;
        int sampling;
        int standard;
        uint32_t size;
        const char* fourcc;
        uint32_t dataSize;
        uint32_t rate;
    };
    // The picture is 64x48 in each row, so the sizes differ by codec, sampling, standard or the
    // size given. A size of 0 asks for the default: the MPEG-2 rows keep a given 5000 and
    // otherwise get 0x20000. In the 4:2:2 rows the DV sizes double, to 288000 and 240000.
    const Row rows[] = {
        {"Dv411Pal", 1, 411, 3, 0, "dvsd", 144000, 2500},  {"Dv420Ntsc", 1, 420, 2, 0, "dvsd", 120000, 2997},
        {"Dv422Pal", 1, 422, 3, 0, "dv50", 288000, 2500},  {"Dv422Other", 1, 422, 1, 0, "dv50", 240000, 2500},
        {"UyvyDefault", 0, 0, 3, 0, "UYVY", 701440, 2500}, {"Mpeg2Given", 2, 0, 2, 5000, "mpg2", 5000, 2997},
        {"Mpeg2Default", 2, 0, 3, 0, "mpg2", 0x20000, 2500},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vtest::FakeVolumeFacts volume(512);
        FileIOAVI avi;
        ASSERT_TRUE(avi.create("codec.avi", 0, true, row.standard, row.sampling, 64, 48, row.codecKind, row.size));
        EXPECT_EQ(avi.dataFrameSize(), row.dataSize);
        avi.close();
        const std::string bytes = vtest::readFile("codec.avi");
        // The codec stands in the stream header and again in the bitmap header, and the two must
        // agree.
        EXPECT_EQ(fourccAt(bytes, 112), row.fourcc);
        EXPECT_EQ(fourccAt(bytes, 188), row.fourcc);
        EXPECT_EQ(get32(bytes, 132), row.rate);
        EXPECT_EQ(get32(bytes, 60), row.dataSize);
        EXPECT_EQ(get16(bytes, 186), row.codecKind == 0 ? 16 : 24);
    }
}

TEST(FileIOAVI, FrameFailuresAreLinesOnStandardOutput)
{
    vtest::FakeVolumeFacts volume(512);
    FileIOAVI avi;
    ASSERT_TRUE(avi.create("fail.avi", 2, true, 3, 420, 720, 576, 1, 0));
    alignedBuffer small(1024);
    testing::internal::CaptureStdout();
    // A refused write must not count as a frame: the limit of two still leaves room for both
    // writes below.
    EXPECT_FALSE(avi.writeFrame(reinterpret_cast<char*>(small.data()), 1024, 144000));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "FileIOAVI error: the size of the avi frame buffer (size 1024) is not enough to store the entire avi "
              "frame (size 144384)\n");
    EXPECT_FALSE(avi.writeFrame(nullptr, 1024, 144000));

    // The frame limit: two frames, then no more.
    alignedBuffer buffer(144384);
    EXPECT_TRUE(writeNumbered(avi, buffer, 144000, 0, true));
    EXPECT_TRUE(writeNumbered(avi, buffer, 144000, 1, true));
    EXPECT_FALSE(writeNumbered(avi, buffer, 144000, 2, true));
    // While writing, frames() is the limit given to create(), which is why the ten-frame test sees
    // 0 there; frame() counts what was written.
    EXPECT_EQ(avi.frames(), 2u);

    testing::internal::CaptureStdout();
    uint32_t size = 0;
    EXPECT_FALSE(avi.readFrame(reinterpret_cast<char*>(buffer.data()), 144384, &size));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "FileIOAVI error: the file was not opened for reading or the size of input buffer incorrect\n\n");
    avi.close();

    ASSERT_TRUE(avi.open("fail.avi", true));
    EXPECT_EQ(avi.frames(), 2u);
    testing::internal::CaptureStdout();
    // This failure must not move the position, as the message names frame #0 and the frame is
    // still there for a buffer that is large enough.
    EXPECT_FALSE(avi.readFrame(reinterpret_cast<char*>(small.data()), 1024, &size));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "FileIOAVI error: the size of the avi frame buffer (1024) is not enough to store the entire avi frame "
              "144384 (at frame #0)\n\n");
    EXPECT_TRUE(avi.readFrame(reinterpret_cast<char*>(buffer.data()), 144384, &size)) << "the next call reads";
}

TEST(FileIOAVI, BufferedFilesKeepDataAtTheStart)
{
    vtest::FakeVolumeFacts volume(512);
    FileIOAVI avi;
    ASSERT_TRUE(avi.create("plain.avi", 0, false, 3, 420, 720, 576, 1, 0));
    EXPECT_EQ(avi.aviFrameSize(), 144000u);
    // 16 bytes more than a frame, so the size read back, 144000, cannot be confused with the
    // buffer's 144016.
    alignedBuffer buffer(144000 + 16);
    for (uint32_t k = 0; k < 3; ++k)
        ASSERT_TRUE(writeNumbered(avi, buffer, 144000, k, false));
    avi.close();
    const std::string bytes = vtest::readFile("plain.avi");
    EXPECT_EQ(fourccAt(bytes, 16896 + 144008), "00dc") << "chunks back to back";

    ASSERT_TRUE(avi.open("plain.avi", false));
    EXPECT_EQ(avi.frames(), 3u);
    for (uint32_t k = 0; k < 3; ++k) {
        uint32_t size = 0;
        ASSERT_TRUE(avi.readFrame(reinterpret_cast<char*>(buffer.data()), 144000 + 16, &size));
        EXPECT_EQ(size, 144000u);
        EXPECT_TRUE(std::string(reinterpret_cast<char*>(buffer.data()), 144000) == numberedFrame(144000, k)) << k;
    }
}

TEST(FileIOAVI, LegacyIndexFullRefusesFurtherFrames)
{
    vtest::FakeVolumeFacts volume(512);
    FileIOAVI avi;
    ASSERT_TRUE(avi.create("full.avi", 0, false, 3, 0, 4, 4, 2, 16));
    alignedBuffer buffer(16);
    // Fills the legacy index to its last entry with 16-byte frames. The frame after that must be
    // refused, and closing must still leave a file with 20000 readable frames.
    for (uint32_t k = 0; k < 20000; ++k)
        ASSERT_TRUE(writeNumbered(avi, buffer, 16, k, false)) << k;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(writeNumbered(avi, buffer, 16, 20000, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "FileIOAVI error: the legacy index has no room for frame #20000\n\n");
    avi.close();

    ASSERT_TRUE(avi.open("full.avi", false));
    EXPECT_EQ(avi.frames(), 20000u);
    avi.seekFrame(19999);
    uint32_t size = 0;
    ASSERT_TRUE(avi.readFrame(reinterpret_cast<char*>(buffer.data()), 16, &size));
    // The file is buffered, so the frame's number stands at offset 0, not at 8 as in the
    // unbuffered tests.
    EXPECT_EQ(get32(std::string(reinterpret_cast<char*>(buffer.data()), 16), 0), 19999u);
}

TEST(FileIOAVI, RawImport)
{
    vtest::FakeVolumeFacts volume(512);
    std::string raw;
    for (uint32_t k = 0; k < 3; ++k)
        raw += numberedFrame(120000, k);
    raw += std::string(500, 'x'); // not a whole frame: left out
    ASSERT_TRUE(vtest::writeFile("clip.DV", raw));
    // The same bytes under another extension: importRaw goes by the name, and takes ".DV" in
    // capitals too.
    ASSERT_TRUE(vtest::writeFile("clip.avi", raw));

    FileIOAVI avi;
    EXPECT_FALSE(avi.importRaw("clip.DV")) << "nothing is being written";
    // Standard 2 with 4:1:1 makes frames of 120000 bytes, the size the raw file is cut by: 360500
    // bytes give three frames and a rest of 500.
    ASSERT_TRUE(avi.create("imported.avi", 0, false, 2, 411, 720, 480, 1, 0));
    EXPECT_FALSE(avi.importRaw("clip.avi"));
    EXPECT_TRUE(avi.importRaw("clip.DV"));
    EXPECT_EQ(avi.frame(), 3u);
    testing::internal::CaptureStdout();
    // A failed import must leave the recording as it was: the file still closes with its three
    // frames.
    EXPECT_FALSE(avi.importRaw("missing.dv"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "FileIOAVI error: Read failed\n");
    avi.close();

    ASSERT_TRUE(avi.open("imported.avi", false));
    EXPECT_EQ(avi.frames(), 3u);
    std::string frame(120000, '\0');
    uint32_t size = 0;
    avi.seekFrame(2);
    ASSERT_TRUE(avi.readFrame(frame.data(), 120000, &size));
    EXPECT_TRUE(frame == numberedFrame(120000, 2));
    avi.close();

    FileIOAVI unbuffered;
    ASSERT_TRUE(unbuffered.create("direct.avi", 0, true, 2, 411, 720, 480, 1, 0));
    EXPECT_FALSE(unbuffered.importRaw("clip.DV")) << "only through the cache";
    EXPECT_EQ(unbuffered.frame(), 0u);
}
