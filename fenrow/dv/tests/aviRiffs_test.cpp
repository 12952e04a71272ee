// Recordings past the first gigabyte: the first RIFF ends and an 'AVIX' RIFF follows, read
// while they are written and once they are finished. Each file is about 1.1 GB and is deleted
// as soon as it is checked.
#include "fenrow/dv/dvAVIFile.h"
#include "fenrow/dv/internal/alignedBuffer.h"
#include "fenrow/dv/tests/dvTestFiles.h"
#include "tests/support/fakeVolumeFacts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using dvtest::fourccAt;
using dvtest::get32;
using dvtest::get64;
using vvideo::dvAVIFile;
using vvideo::internal::alignedBuffer;

namespace {

constexpr uint32_t kFrameSize = 144000;
// One standard index takes 16384 bytes: a head of 32 and 8 for each frame, so it holds (16384 -
// 32) / 8 = 2044 frames, the number the durations below are built on.
constexpr uint32_t kIndex = 16384;
constexpr uint64_t kGigabyte = 1ULL << 30;

// `header` is the size of everything before the first frame, and `slot` is a whole chunk rounded
// up to the sector: 144000 + 8 bytes become 144384 with sectors of 512.
struct RiffRow {
    const char* name;
    uint32_t sector;
    uint32_t header;
    uint32_t slot;
    uint32_t firstAvix; // the first frame of the 'AVIX' RIFF, counted from 0
};

class AviRiffs : public testing::TestWithParam<RiffRow> {};

std::string bytesAt(const std::string& path, uint64_t at, size_t n)
{
    // When the file ends early, the string comes back shorter than `n`.
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(at));
    std::string out(n, '\0');
    in.read(out.data(), static_cast<std::streamsize>(n));
    out.resize(static_cast<size_t>(in.gcount()));
    return out;
}

uint64_t fileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Declared ahead of the AVI objects, it is destroyed after them, and it also runs when an ASSERT
// leaves the test early.
struct removeFile {
    std::string path;
    ~removeFile() { ::unlink(path.c_str()); }
};

// The frame's number at the start and at the end of its data; the rest stays as it was.
void number(alignedBuffer& buffer, uint32_t n)
{
    // The first 8 bytes of the slot are the chunk's id and length; the frame's data starts behind
    // them.
    std::memcpy(buffer.data() + 8, &n, 4);
    std::memcpy(buffer.data() + 8 + kFrameSize - 4, &n, 4);
}

// Gives ~0 when the two ends disagree, so a frame read only in part, or joined from two, matches
// no expected number.
uint32_t numberIn(const alignedBuffer& buffer)
{
    uint32_t first = 0;
    uint32_t last = 1;
    std::memcpy(&first, buffer.data() + 8, 4);
    std::memcpy(&last, buffer.data() + 8 + kFrameSize - 4, 4);
    return first == last ? first : ~0u;
}

} // namespace

TEST_P(AviRiffs, FirstAvixStartsWhereTheGigabyteIsReached)
{
    const RiffRow& row = GetParam();
    const std::string path = "long.avi";
    removeFile cleanup{path};
    vtest::FakeVolumeFacts volume(row.sector);
    const uint32_t first = row.firstAvix;
    const uint32_t frames = first + 3;
    // Three full standard indexes lie among the first RIFF's frames.
    auto chunkAt = [&](uint64_t k) { return row.header + k * row.slot + 3ULL * kIndex; };
    // With sectors of 512, frame 7435 ends at 1,073,705,472, still below 1,073,741,824, and frame
    // 7436 ends at 1,073,849,856. The frame that crosses the gigabyte stays in the first RIFF; the
    // one after it, 7437, opens the AVIX.
    ASSERT_LT(chunkAt(first - 2) + row.slot, kGigabyte);
    ASSERT_GE(chunkAt(first - 1) + row.slot, kGigabyte);
    {
        dvAVIFile avi;
        ASSERT_TRUE(avi.create(u"long.avi", kFrameSize));
        ASSERT_EQ(avi.getAVIFrameSize(), row.slot);
        alignedBuffer buffer(row.slot);
        for (uint32_t k = 0; k < frames; ++k) {
            number(buffer, k);
            ASSERT_TRUE(avi.writeFrame(reinterpret_cast<char*>(buffer.data()), kFrameSize, row.slot)) << k;
        }
        // Read while it is being written, as a replay during the recording (or after a crash)
        // reads it: no sizes, totals or super index yet, and every frame across both RIFFs.
        dvAVIFile growing;
        ASSERT_TRUE(growing.open(u"long.avi"));
        EXPECT_EQ(growing.frames(), frames);
        // The last two frames of the first RIFF and then the three of the AVIX, so the reads cross
        // the seam.
        growing.seekFrame(first - 2);
        for (uint32_t k = first - 2; k < frames; ++k) {
            ASSERT_TRUE(growing.readFrame(reinterpret_cast<char*>(buffer.data()), 0, row.slot));
            EXPECT_EQ(numberIn(buffer), k);
        }
        avi.close();
    }

    // The first RIFF's fourth standard index stands right behind its last frame, and the 'idx1'
    // chunk follows it.
    const uint64_t lastIndex = chunkAt(first);
    const uint64_t oldIndexAt = lastIndex + kIndex;
    // The 'idx1' chunk needs 8 + 16 * first bytes, rounded up to the sector: 7437 frames need
    // 119000, and 119504 / 512 gives 233 whole sectors, 119296 bytes.
    const uint64_t oldIndexTotal = (row.sector + 16ULL * first) / row.sector * row.sector;
    const uint64_t avix = oldIndexAt + oldIndexTotal;
    const uint64_t end = avix + row.sector + 3ULL * row.slot + kIndex;
    ASSERT_EQ(fileSize(path), end);

    const std::string header = bytesAt(path, 0, row.header);
    EXPECT_EQ(get32(header, 4), avix - 8) << "the first RIFF ends where the AVIX begins";
    // The older totals count the first RIFF alone, 7437 frames in the first row, while 'dmlh'
    // counts both RIFFs, 7440.
    EXPECT_EQ(get32(header, 48), first) << "avih total";
    EXPECT_EQ(get32(header, 140), first) << "strh length";
    EXPECT_EQ(get32(header, 16616), frames) << "dmlh total";
    EXPECT_EQ(get32(header, row.header - 8), oldIndexAt - row.header + 4) << "the first movi list";
    EXPECT_EQ(get32(header, 224), 5u) << "super index entries";
    const uint32_t durations[] = {2044, 2044, 2044, first - 3 * 2044, 3};
    // `chunkAt` adds three indexes, but the first index has none before it, the second has one and
    // the third has two, so the surplus is taken off again.
    const uint64_t offsets[] = {chunkAt(2044) - 3 * kIndex, chunkAt(2 * 2044) - 2 * kIndex,
                                chunkAt(3 * 2044) - kIndex, lastIndex, end - kIndex};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(get64(header, 244 + 16 * i), offsets[i]);
        EXPECT_EQ(get32(header, 256 + 16 * i), durations[i]);
    }

    const std::string oldIndex = bytesAt(path, oldIndexAt, 16);
    EXPECT_EQ(fourccAt(oldIndex, 0), "idx1");
    EXPECT_EQ(get32(oldIndex, 4), 16 * first);
    const std::string start = bytesAt(path, avix, row.sector + 8);
    EXPECT_EQ(fourccAt(start, 0), "RIFF");
    EXPECT_EQ(get32(start, 4), end - avix - 8);
    EXPECT_EQ(fourccAt(start, 8), "AVIX");
    EXPECT_EQ(fourccAt(start, 12), "JUNK");
    // The RIFF head takes 12 bytes, the JUNK head 8 and the LIST head 12; the junk fills the rest,
    // 480 bytes of 512, so the first frame starts on a sector.
    EXPECT_EQ(get32(start, 16), row.sector - 32);
    EXPECT_EQ(fourccAt(start, row.sector - 12), "LIST");
    EXPECT_EQ(get32(start, row.sector - 8), end - (avix + row.sector - 8) - 4);
    EXPECT_EQ(fourccAt(start, row.sector - 4), "movi");
    EXPECT_EQ(fourccAt(start, row.sector), "00dc") << "frame " << first << " opens the movi list";
    EXPECT_EQ(get32(bytesAt(path, avix + row.sector + 8, 4), 0), first);

    dvAVIFile avi;
    ASSERT_TRUE(avi.open(u"long.avi"));
    EXPECT_EQ(avi.frames(), frames);
    alignedBuffer buffer(avi.getAVIFrameSize());
    avi.seekFrame(first - 2);
    // One read more than there are frames: after the last one the reader goes round to frame 0,
    // hence the remainder.
    for (uint32_t k = first - 2; k < frames + 1; ++k) {
        ASSERT_TRUE(avi.readFrame(reinterpret_cast<char*>(buffer.data()), 0, static_cast<uint32_t>(buffer.size())));
        EXPECT_EQ(numberIn(buffer), k % frames);
    }
}

INSTANTIATE_TEST_SUITE_P(Sectors, AviRiffs,
                         testing::Values(RiffRow{"Sector512", 512, 16896, 144384, 7437},
                                         RiffRow{"Sector4096", 4096, 20480, 147456, 7282}),
                         [](const testing::TestParamInfo<RiffRow>& info) { return info.param.name; });
