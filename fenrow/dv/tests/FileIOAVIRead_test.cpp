// Files the writer never makes: cut, with indexes and totals that lie, and classic AVI files
// with only a legacy index. Nothing may be read past the file or past a buffer.
#include "fenrow/dv/FileIOAVI.h"
#include "fenrow/dv/dvAVIFile.h"
#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/dvFrameLoad.h"
#include "fenrow/dv/internal/alignedBuffer.h"
#include "fenrow/dv/tests/dvTestFiles.h"
#include "platform/dshow/syntheticDv.h"
#include "tests/support/fakeVolumeFacts.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using dvtest::get32;
using dvtest::get64;
using dvtest::numberedFrame;
using dvtest::put32;
using vvideo::dvAVIFile;
using vvideo::FileIOAVI;
using vvideo::internal::alignedBuffer;

namespace {

constexpr uint32_t kHeader = 16896;
constexpr uint32_t kSlot = 144384;
constexpr uint64_t kIndexAt = kHeader + 10ULL * kSlot;

// Ten PAL frames on 512-byte sectors, as the library records them.
std::string tenFrames()
{
    vtest::FakeVolumeFacts volume(512);
    dvAVIFile avi;
    if (!avi.create(u"source.avi", 144000))
        return "";
    alignedBuffer buffer(avi.getAVIFrameSize());
    for (uint32_t k = 0; k < 10; ++k) {
        const std::string frame = numberedFrame(144000, k);
        std::memcpy(buffer.data() + 8, frame.data(), frame.size());
        avi.writeFrame(reinterpret_cast<char*>(buffer.data()), 144000, static_cast<uint32_t>(buffer.size()));
    }
    avi.close();
    return vtest::readFile("source.avi");
}

std::string chunk(const char* fcc, const std::string& body)
{
    std::string c(fcc, 4);
    c += std::string(4, '\0');
    put32(c, 4, static_cast<uint32_t>(body.size()));
    return c + body;
}

std::string list(const char* fcc, const char* type, const std::string& body)
{
    return chunk(fcc, std::string(type, 4) + body);
}

std::string words(std::initializer_list<uint32_t> values)
{
    std::string out(values.size() * 4, '\0');
    size_t at = 0;
    for (uint32_t v : values) {
        put32(out, at, v);
        at += 4;
    }
    return out;
}

uint32_t code(const char* fcc)
{
    return get32(std::string(fcc, 4), 0);
}

// A classic AVI file: an audio stream first, then video; three 100-byte frames with an audio
// chunk before each, and an idx1 with offsets from the movi list and one entry that is no key
// frame. `lastOffset` replaces the idx1 offset of the last frame when not 0.
std::string classicAvi(uint32_t lastOffset)
{
    std::string avih = words({40000, 0, 0, 0x10, 3, 0, 2, 100, 64, 48, 0, 0, 0, 0});
    std::string audio = list("LIST", "strl",
                             chunk("strh", words({code("auds"), 0, 0, 0, 0, 1, 8000, 0, 0, 0, 0, 0, 0, 0})) +
                                 chunk("strf", std::string(18, '\0')));
    std::string video = list("LIST", "strl",
                             chunk("strh", words({code("vids"), code("dvsd"), 0, 0, 0, 100, 2500, 0, 3, 100, 0, 0,
                                                  0, 0})) +
                                 chunk("strf", words({40, 64, 48, 1 | 24 << 16, code("dvsd"), 100, 0, 0, 0, 0})));
    const std::string hdrl = list("LIST", "hdrl", chunk("avih", avih) + audio + video);
    std::string movi;
    std::string idx1;
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t audioAt = static_cast<uint32_t>(4 + movi.size());
        movi += chunk("01wb", std::string(6, 'a'));
        const uint32_t videoAt = static_cast<uint32_t>(4 + movi.size());
        movi += chunk("00dc", numberedFrame(100, k));
        idx1 += words({code("01wb"), 0x10, audioAt, 6});
        idx1 += words({code("00dc"), 0x10, k == 2 && lastOffset ? lastOffset : videoAt, 100});
        if (k == 0)
            idx1 += words({code("00dc"), 0x00, videoAt, 100}); // a delta frame: skipped
    }
    return list("RIFF", "AVI ", hdrl + list("LIST", "movi", movi) + chunk("idx1", idx1));
}

// Ten frames of the synthetic camera (625/50, or 525/60 frames each in a 144000-byte chunk)
// recorded as the record writer records them, on 512-byte sectors; the frames as written, none
// when the file could not be made.
std::vector<std::string> cameraAvi(const char16_t* name, bool pal)
{
    vtest::FakeVolumeFacts volume(512);
    dvAVIFile avi;
    std::vector<std::string> frames;
    if (!avi.create(name, 144000))
        return {};
    alignedBuffer buffer(avi.getAVIFrameSize());
    for (uint32_t k = 0; k < 10; ++k) {
        const std::vector<uint8_t> dv = platform::syntheticDvFrame(pal, k);
        if (dv.empty())
            return {};
        std::string frame(reinterpret_cast<const char*>(dv.data()), dv.size());
        frame.resize(144000, '\0');
        std::memcpy(buffer.data() + 8, frame.data(), frame.size());
        if (!avi.writeFrame(reinterpret_cast<char*>(buffer.data()), 144000, static_cast<uint32_t>(buffer.size())))
            return {};
        frames.push_back(frame);
    }
    avi.close();
    return frames;
}

// The suggested buffer size, in the main header and the stream header.
void suggest(std::string& file, uint32_t size)
{
    put32(file, 60, size);
    put32(file, 144, size);
}

struct ReadRow {
    const char* name;
    std::function<void(std::string&)> change;
    bool opens;
    uint32_t frames;
};

} // namespace

TEST(FileIOAVIRead, DamagedFiles)
{
    const std::string good = tenFrames();
    ASSERT_FALSE(good.empty());
    const uint64_t super = 244; // the super index's first entry
    ASSERT_EQ(get64(good, super), kIndexAt);
    const ReadRow rows[] = {
        {"Intact", [](std::string&) {}, true, 10},
        {"CutBeforeTheIndex", [](std::string& f) { f.resize(kHeader + 7 * kSlot); }, true, 7},
        {"CutInTheHeader", [](std::string& f) { f.resize(10000); }, false, 0},
        {"CutToNothing", [](std::string& f) { f.resize(11); }, false, 0},
        {"IndexEntryPastTheEnd", [](std::string& f) { put32(f, kIndexAt + 32 + 8 * 6, 0x7FFFFFF0); }, true, 10},
        {"FrameSizePastTheEnd", [](std::string& f) { put32(f, kIndexAt + 36 + 8 * 9, 0x7FFFFFFF); }, true, 10},
        {"OversizeTotals",
         [](std::string& f) {
             put32(f, 48, 0xFFFFFFFF);
             put32(f, 16616, 0xFFFFFFFF);
         },
         true, 10},
        {"TotalsBelowTheIndex",
         [](std::string& f) {
             put32(f, 48, 4);
             put32(f, 16616, 3);
         },
         true, 10},
        {"SuperIndexClaimsTooMany", [](std::string& f) { put32(f, 224, 5000); }, true, 10},
        {"StandardIndexClaimsTooMany", [](std::string& f) { put32(f, kIndexAt + 12, 0xFFFFFFFF); }, true, 10},
        {"SuperIndexPointsPastTheEnd", [](std::string& f) { dvtest::put64(f, super, 0xFFFFFFFFFFF0ULL); }, true, 10},
        {"NoVideoStream", [](std::string& f) { f.replace(108, 4, "auds"); }, false, 0},
        {"NoRiff", [](std::string& f) { f[0] = 'X'; }, false, 0},
        {"NoMoviList", [](std::string& f) { f.replace(kHeader - 4, 4, "junk"); }, false, 0},
        {"HugeHeaderList", [](std::string& f) { put32(f, 16, 0xFFFFFFF0); }, false, 0},
        {"HugeChunkInTheStreamList", [](std::string& f) { put32(f, 104, 0xFFFFFFF0); }, false, 0},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::string damaged = good;
        row.change(damaged);
        ASSERT_TRUE(vtest::writeFile("damaged.avi", damaged));
        vtest::FakeVolumeFacts volume(512);
        FileIOAVI avi;
        ASSERT_EQ(avi.open("damaged.avi", true), row.opens);
        if (!row.opens) {
            EXPECT_FALSE(avi.opened());
            continue;
        }
        EXPECT_EQ(avi.frames(), row.frames);
        alignedBuffer buffer(kSlot);
        uint32_t size = 0;
        testing::internal::CaptureStdout();
        for (uint32_t k = 0; k < row.frames + 1; ++k) {
            ASSERT_EQ(avi.readFrame(reinterpret_cast<char*>(buffer.data()), kSlot, &size), row.frames > 0);
            if (row.frames) {
                EXPECT_TRUE(std::string(reinterpret_cast<char*>(buffer.data()) + 8, 144000) ==
                            numberedFrame(144000, k % row.frames))
                    << k;
            }
        }
        testing::internal::GetCapturedStdout();
    }
}

TEST(FileIOAVIRead, FramesOffTheSectorsAreReadThroughTheCache)
{
    std::string f = tenFrames();
    ASSERT_FALSE(f.empty());
    // Every frame 2 bytes further on: no chunk header on a sector boundary any more.
    dvtest::put64(f, kIndexAt + 20, kHeader + 2);
    ASSERT_TRUE(vtest::writeFile("shifted.avi", f));
    vtest::FakeVolumeFacts volume(512);
    FileIOAVI avi;
    ASSERT_TRUE(avi.open("shifted.avi", true));
    EXPECT_EQ(avi.aviFrameSize(), 144000u) << "read through the cache";
    std::string frame(144000, '\0');
    uint32_t size = 0;
    avi.seekFrame(4);
    ASSERT_TRUE(avi.readFrame(frame.data(), 144000, &size));
    EXPECT_TRUE(frame == f.substr(kHeader + 2 + 4 * kSlot + 8, 144000));
}

TEST(FileIOAVIRead, ClassicFileWithALegacyIndex)
{
    struct Row {
        const char* name;
        uint32_t lastOffset;
        uint32_t frames;
    };
    const Row rows[] = {{"Intact", 0, 3}, {"LastEntryPastTheEnd", 0x7FFFFF00, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(vtest::writeFile("classic.avi", classicAvi(row.lastOffset)));
        vtest::FakeVolumeFacts volume(512);
        FileIOAVI avi;
        ASSERT_TRUE(avi.open("classic.avi", true));
        EXPECT_EQ(avi.frames(), row.frames);
        EXPECT_EQ(avi.dataFrameSize(), 100u);
        std::string frame(120, '\x77');
        uint32_t size = 0;
        for (uint32_t k = 0; k < row.frames; ++k) {
            ASSERT_TRUE(avi.readFrame(frame.data(), static_cast<uint32_t>(frame.size()), &size)) << k;
            EXPECT_EQ(size, 100u);
            EXPECT_TRUE(frame.substr(0, 100) == numberedFrame(100, k)) << k;
            EXPECT_EQ(frame.substr(108), std::string(12, '\0')) << "the rest behind the data is cleared";
        }
    }
}

// A recording read before its writer closed it, and cut short as a crash leaves it: no sizes,
// totals or super index yet, a standard index in the movi list after frame 2044, and maybe a
// chunk whose end never reached the disk. Every whole frame is read, in order.
TEST(FileIOAVIRead, UnfinishedRecordingsGiveEveryWholeFrame)
{
    constexpr uint32_t kData = 100; // small frames keep 2050 of them in a megabyte
    struct Row {
        const char* name;
        bool unbuffered;
        uint32_t written;  // frames the writer had written
        int64_t cut;       // bytes lost from the end, as a crash loses them; 0 for none
        uint32_t expected; // frames read
    };
    const Row rows[] = {
        {"NoFrameYet", true, 0, 0, 0},
        {"OneFrame", true, 1, 0, 1},
        {"SomeFrames", true, 7, 0, 7},
        {"FillerCut", true, 7, 100, 7},
        {"LastFrameCut", true, 7, 450, 6},
        {"LastFrameHeaderOnly", true, 7, 512 - 8, 6},
        {"PastTheFirstStandardIndex", true, 2050, 0, 2050},
        {"CutInTheStandardIndex", true, 2045, 512 + 16384 - 1000, 2044},
        {"ThroughTheCache", false, 9, 0, 9},
        {"ThroughTheCacheCut", false, 9, 3, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vtest::FakeVolumeFacts volume(512);
        FileIOAVI writer;
        ASSERT_TRUE(writer.create("growing.avi", 0, row.unbuffered, 3, 0, 16, 16, 2, kData));
        alignedBuffer buffer(512);
        for (uint32_t k = 0; k < row.written; ++k) {
            // As the frame store hands frames over: unbuffered, behind 8 bytes for the chunk header.
            const std::string frame = numberedFrame(kData, k);
            std::memcpy(buffer.data() + (row.unbuffered ? 8 : 0), frame.data(), kData);
            ASSERT_TRUE(writer.writeFrame(reinterpret_cast<char*>(buffer.data()), 512, kData)) << k;
        }
        std::string image = vtest::readFile("growing.avi");
        writer.close();
        ASSERT_GE(image.size(), static_cast<size_t>(row.cut));
        image.resize(image.size() - static_cast<size_t>(row.cut));
        ASSERT_TRUE(vtest::writeFile("unfinished.avi", image));

        FileIOAVI reader;
        ASSERT_TRUE(reader.open("unfinished.avi", true));
        EXPECT_EQ(reader.frames(), row.expected);
        uint32_t size = 0;
        for (uint32_t k = 0; k < reader.frames(); ++k) {
            ASSERT_TRUE(reader.readFrame(reinterpret_cast<char*>(buffer.data()), 512, &size)) << k;
            EXPECT_EQ(size, kData);
            const std::string data(reinterpret_cast<char*>(buffer.data()) + reader.dataOffset(), kData);
            ASSERT_TRUE(data == numberedFrame(kData, k)) << k;
        }
    }
}

// Writers round the suggested buffer size or leave it 0: it only bounds what is read, and each
// frame of our own recording replays with its own bytes whatever it says, up to a few MiB.
TEST(FileIOAVIRead, TheSuggestedBufferSizeOnlyBoundsTheFrames)
{
    const std::vector<std::string> written = cameraAvi(u"camera.avi", true);
    ASSERT_EQ(written.size(), 10u) << "the camera's frames could not be recorded";
    const std::string good = vtest::readFile("camera.avi");
    struct Row {
        const char* name;
        uint32_t suggested;
    };
    const Row rows[] = {
        {"Zero", 0},
        {"RoundedToASector", 147456},
        {"FourMiB", 4u << 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string patched = good;
        suggest(patched, row.suggested);
        ASSERT_TRUE(vtest::writeFile("patched.avi", patched));
        vtest::FakeVolumeFacts volume(512);
        {
            dvAVIFile avi;
            ASSERT_TRUE(avi.open(u"patched.avi"));
            EXPECT_EQ(avi.frames(), 10u);
            EXPECT_EQ(avi.getDataFrameSize(), 144000u);
            EXPECT_EQ(avi.getAVIFrameSize(), kSlot);
        }
        vvideo::dvFrameLoad loader;
        ASSERT_TRUE(loader.init(u"patched.avi", 0, 8, 10));
        // Before any frame is asked for, the loader fills half its pool from the in point; the
        // first frame asked for is the play position already, which holds the loading where it
        // is. Then played forward; the file's last frame is never loaded.
        const uint64_t lead = loader.poolSize() / 2;
        ASSERT_TRUE(vtest::waitFor([&] {
            for (uint64_t k = 0; k < lead; ++k)
                if (!loader.loaded(k))
                    return false;
            return true;
        }));
        for (uint64_t k = 0; k <= 8; ++k) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(vtest::waitFor([&] { return loader.loaded(k); }));
            vvideo::dvFrame frame(144000);
            ASSERT_TRUE(loader.get(&frame, k));
            EXPECT_TRUE(std::string(reinterpret_cast<char*>(frame.data()), 144000) == written[k]);
        }
    }
}

// What no DV frame can be is refused with one line; a chunk beyond the size the writer promised
// is not read, and the frames before it are the file's.
TEST(FileIOAVIRead, FramesNoDvFrameCanBeAreRefused)
{
    const std::vector<std::string> pal = cameraAvi(u"pal.avi", true);
    ASSERT_EQ(pal.size(), 10u) << "the camera's frames could not be recorded";
    const std::string good = vtest::readFile("pal.avi");
    ASSERT_EQ(cameraAvi(u"ntsc.avi", false).size(), 10u);
    const std::string ntscInPal = vtest::readFile("ntsc.avi");
    // Frame 4's chunk of another size: in its chunk header and in the standard index.
    const auto resizeFrame4 = [](std::string& f, uint32_t size) {
        put32(f, kHeader + 4 * kSlot + 4, size);
        put32(f, kIndexAt + 36 + 8 * 4, size);
    };
    struct Row {
        const char* name;
        std::string file;
        std::function<void(std::string&)> change;
        const char* line; // the refusal's line; null when the file opens
        uint32_t frames;  // when it opens
    };
    const Row rows[] = {
        {"AChunkOf300000Bytes", good,
         [&](std::string& f) {
             suggest(f, 0);
             resizeFrame4(f, 300000);
         },
         "the frames of \"refused.avi\" are 300000 bytes, which is no DV frame size", 0},
        {"AChunkBeyondTheSuggestedSize", good, [&](std::string& f) { resizeFrame4(f, 300000); }, nullptr, 4},
        {"AFrameLargerThanTheFirst", good,
         [&](std::string& f) {
             suggest(f, 0);
             resizeFrame4(f, 288000);
         },
         "the frames of \"refused.avi\" are 144000 bytes, and one of them 288000 bytes", 0},
        {"A525FrameInA625Chunk", ntscInPal, [](std::string&) {},
         "the frames of \"refused.avi\" are 144000 bytes, and their DV header says 525/60", 0},
        {"ASuggestedSizeBeyondAnyFrame", good, [](std::string& f) { suggest(f, 64u << 20); },
         "the frames of \"refused.avi\" ask for buffers of 67108864 bytes, more than any video frame", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string file = row.file;
        row.change(file);
        ASSERT_TRUE(vtest::writeFile("refused.avi", file));
        vtest::FakeVolumeFacts volume(512);
        dvAVIFile avi;
        testing::internal::CaptureStdout();
        const bool opened = avi.open(u"refused.avi");
        const std::string out = testing::internal::GetCapturedStdout();
        if (row.line) {
            EXPECT_FALSE(opened);
            EXPECT_FALSE(avi.opened());
            EXPECT_EQ(out, std::string("FileIOAVI error: ") + row.line + "\n");
            continue;
        }
        ASSERT_TRUE(opened) << out;
        EXPECT_EQ(out, "");
        EXPECT_EQ(avi.frames(), row.frames);
        alignedBuffer buffer(avi.getAVIFrameSize());
        for (uint32_t k = 0; k < row.frames; ++k) {
            ASSERT_TRUE(avi.readFrame(reinterpret_cast<char*>(buffer.data()), 0, static_cast<uint32_t>(buffer.size())));
            EXPECT_TRUE(std::string(reinterpret_cast<char*>(buffer.data()) + 8, 144000) == pal[k]) << k;
        }
    }
}
