/*
 * Checks dvMediaType, a media type record that owns its format block, without any graph or filter.
 * The builders are run from tables of expected values, and the accessors (size, rate, frame time,
 * the typed views of the block) are compared with them for DV, uncompressed and audio types. Two
 * further tests cover ownership: copies and assignments must have a block of their own, and a
 * block too short for its declared format must read as empty. The tests share no state.
 */
#include "fenrow/dv/dvMediaType.h"

#include "platform/com/oleauto.h"

#include <gtest/gtest.h>

#include <cstring>

using vvideo::dvMediaType;

TEST(DvMediaType, DVBuildersOverFrameSizes)
{
    // One expected result per builder call; build is a plain function pointer, which the
    // captureless lambdas below convert to, so each row carries its own call.
    struct Row {
        const char* name;
        void (*build)(dvMediaType&);
        GUID major;
        GUID format;
        uint32_t sampleSize;
        uint32_t width;
        uint32_t height;
        uint32_t frameSize;
        int64_t timePerFrame;
        DWORD bitRate; // 0: no video record
    };
    // Bit rates follow from frame size and time: 144000 bytes * 8 bits * 10000000 / 400000 =
    // 28800000, and 120000 * 8 * 10000000 / 333333 truncates to 28800028. The splitter's NTSC type
    // instead carries the round 28800000. A time of 0xFFFFFFFF selects the standard's own frame
    // time, while 0 is kept as given and yields rate 0. The NTSC height depends on the builder:
    // 480, 486 or 488.
    const Row rows[] = {
        {"VideoPal", [](dvMediaType& t) { t.initVideoType(144000, 0xFFFFFFFF); }, MEDIATYPE_Video, FORMAT_VideoInfo,
         1, 720, 576, 144000, 400000, 28800000},
        {"VideoNtsc", [](dvMediaType& t) { t.initVideoType(120000, 0xFFFFFFFF); }, MEDIATYPE_Video, FORMAT_VideoInfo,
         1, 720, 480, 120000, 333333, 28800028},
        {"VideoGivenTime", [](dvMediaType& t) { t.initVideoType(144000, 200000); }, MEDIATYPE_Video,
         FORMAT_VideoInfo, 1, 720, 576, 144000, 200000, 57600000},
        {"VideoNoTime", [](dvMediaType& t) { t.initVideoType(144000, 0); }, MEDIATYPE_Video, FORMAT_VideoInfo, 1,
         720, 576, 144000, 0, 0},
        {"SplitterPal", [](dvMediaType& t) { t.initDVType(144000, true); }, MEDIATYPE_Video, FORMAT_VideoInfo,
         144000, 720, 576, 144000, 400000, 28800000},
        {"SplitterNtsc", [](dvMediaType& t) { t.initDVType(120000, true); }, MEDIATYPE_Video, FORMAT_VideoInfo,
         120000, 720, 486, 120000, 333333, 28800000},
        {"CameraPal", [](dvMediaType& t) { t.initDVType(144000, false); }, MEDIATYPE_Interleaved, FORMAT_DvInfo,
         144000, 720, 576, 144000, 400000, 0},
        {"CameraNtsc", [](dvMediaType& t) { t.initDVType(120000, false); }, MEDIATYPE_Interleaved, FORMAT_DvInfo,
         120000, 720, 488, 120000, 333333, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dvMediaType t;
        row.build(t);
        row.build(t); // built again over itself: the old block is freed (leak check)
        EXPECT_EQ(t.majortype, row.major);
        EXPECT_EQ(t.subtype, MEDIASUBTYPE_dvsd);
        EXPECT_EQ(t.formattype, row.format);
        EXPECT_EQ(t.bFixedSizeSamples, TRUE);
        EXPECT_EQ(t.lSampleSize, row.sampleSize);
        EXPECT_TRUE(t.isVideo());
        EXPECT_FALSE(t.isAudio());
        EXPECT_EQ(t.width(), row.width);
        EXPECT_EQ(t.height(), row.height);
        EXPECT_EQ(t.frameSize(), row.frameSize);
        EXPECT_EQ(t.timePerFrame(), row.timePerFrame);
        // A zero rate alone does not mean a DV record: VideoNoTime has a video record whose rate
        // is 0 because its frame time is 0, so the format is tested as well.
        if (row.bitRate || row.format == FORMAT_VideoInfo) {
            ASSERT_NE(t.videoInfo(), nullptr);
            EXPECT_EQ(t.videoInfo()->dwBitRate, row.bitRate);
            EXPECT_EQ(t.bpp(), 24u);
            EXPECT_EQ(t.bmiHeader()->biCompression, MAKEFOURCC('d', 'v', 's', 'd'));
            EXPECT_EQ(t.dvInfo(), nullptr);
        } else {
            // With a DVINFO block the video view must be null and bpp 0, although width, height
            // and frame time above still had answers.
            ASSERT_NE(t.dvInfo(), nullptr);
            EXPECT_EQ(t.videoInfo(), nullptr);
            EXPECT_EQ(t.bpp(), 0u);
        }
    }
}

TEST(DvMediaType, RectanglesAndPackWords)
{
    dvMediaType video;
    video.initVideoType(120000, 0xFFFFFFFF);
    EXPECT_EQ(video.videoInfo()->rcSource.right, 720);
    EXPECT_EQ(video.videoInfo()->rcTarget.bottom, 480);
    dvMediaType splitter;
    splitter.initDVType(144000, true);
    EXPECT_EQ(splitter.videoInfo()->rcSource.right, 0) << "the splitter's type leaves them empty";

    // The words stand in the order in which the array further down collects them from the DVINFO:
    // audio source and control, the second audio pair, then video source and control.
    struct Row {
        uint32_t frameSize;
        DWORD words[6];
    };
    const Row rows[] = {
        {144000, {0xD1E030D0, 0xFFA0CF3F, 0xD1E03FD0, 0xFFA0CF3F, 0xFF20FFFF, 0xFFFDC83F}},
        {120000, {0xD1C030CF, 0xFFA0CF3F, 0xD1C03FCF, 0xFFA0CF3F, 0xFF00FFFF, 0xFFFCC83F}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frameSize);
        dvMediaType camera;
        camera.initDVType(row.frameSize, false);
        const DVINFO* d = camera.dvInfo();
        ASSERT_NE(d, nullptr);
        const DWORD words[6] = {d->dwDVAAuxSrc, d->dwDVAAuxCtl, d->dwDVAAuxSrc1, d->dwDVAAuxCtl1, d->dwDVVAuxSrc,
                                d->dwDVVAuxCtl};
        // Compared as one block, so a failure tells which frame size is wrong but not which word.
        EXPECT_EQ(std::memcmp(words, row.words, sizeof words), 0);
        EXPECT_EQ(d->dwDVReserved[0], 0u);
    }
}

TEST(DvMediaType, UncompressedAndAudioBuilders)
{
    // bpp doubles as a selector: 24 and 32 are RGB depths, while -1 asks for YUY2 and -2 for UYVY.
    // A negative timePerFrame asks for a time chosen by the height.
    struct Row {
        const char* name;
        int bpp;
        uint32_t height;
        int timePerFrame;
        GUID subtype;
        uint32_t sampleSize;
        int64_t avg;
        DWORD bitRate;
    };
    // Rgb24 has 720 * 480 * 3 = 1036800 bytes, which at 333333 gives 248832248 bits a second. The
    // two YUV rows expect sample size 0 and therefore rate 0. Height 480 yields the NTSC time, 487
    // already the PAL one.
    const Row rows[] = {
        {"Rgb24", 24, 480, -1, MEDIASUBTYPE_RGB24, 720 * 480 * 3, 333333, 248832248},
        {"Rgb32Tall", 32, 576, -1, MEDIASUBTYPE_RGB32, 720 * 576 * 4, 400000, 331776000},
        {"Yuy2", -1, 486, 400000, MEDIASUBTYPE_YUY2, 0, 400000, 0},
        {"Uyvy", -2, 487, -5, MEDIASUBTYPE_UYVY, 0, 400000, 0},
        {"NoTime", 32, 100, 0, MEDIASUBTYPE_RGB32, 720 * 100 * 4, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dvMediaType t;
        t.initVideoType(720, row.height, row.bpp, row.timePerFrame);
        EXPECT_EQ(t.majortype, MEDIATYPE_Video);
        EXPECT_EQ(t.subtype, row.subtype);
        EXPECT_EQ(t.lSampleSize, row.sampleSize);
        EXPECT_EQ(t.timePerFrame(), row.avg);
        EXPECT_EQ(t.videoInfo()->dwBitRate, row.bitRate);
        EXPECT_EQ(t.width(), 720u);
        EXPECT_EQ(t.height(), row.height);
        EXPECT_EQ(t.frameSize(), row.sampleSize);
        EXPECT_EQ(t.videoInfo()->rcSource.bottom, static_cast<LONG>(row.height));
    }

    // Block align is 2 channels * 16 bits / 8 = 4 bytes, and 48000 * 4 = 192000 bytes a second.
    // The video accessors must answer 0 for such a type.
    dvMediaType audio;
    audio.initAudioType(48000, 2, 16);
    EXPECT_TRUE(audio.isAudio());
    EXPECT_FALSE(audio.isVideo());
    EXPECT_EQ(audio.subtype, MEDIASUBTYPE_PCM);
    const WAVEFORMATEX* w = audio.waveFormatEx();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->nBlockAlign, 4);
    EXPECT_EQ(w->nAvgBytesPerSec, 192000u);
    EXPECT_EQ(audio.width(), 0u);
    EXPECT_EQ(audio.timePerFrame(), 0);
}

TEST(DvMediaType, CopiesOwnTheirBlocks)
{
    dvMediaType pal;
    pal.initVideoType(144000, 0xFFFFFFFF);
    dvMediaType copy(pal);
    // Different pointers are the precondition for the rest: with a shared block the new frame time
    // would show in pal too, and the block would be freed twice.
    ASSERT_NE(copy.pbFormat, pal.pbFormat);
    copy.setTimePerFrame(123);
    EXPECT_EQ(pal.timePerFrame(), 400000);
    EXPECT_EQ(copy.timePerFrame(), 123);

    // The target already holds a DVINFO block, so the assignment has to replace a block of another
    // format and size.
    dvMediaType assigned;
    assigned.initDVType(120000, false);
    assigned = pal;
    EXPECT_EQ(assigned.frameSize(), 144000u);
    assigned = static_cast<const AM_MEDIA_TYPE*>(&assigned); // onto itself: kept
    EXPECT_EQ(assigned.frameSize(), 144000u);
    // A null source empties the target: no block and a null major type.
    assigned = static_cast<const AM_MEDIA_TYPE*>(nullptr);
    EXPECT_EQ(assigned.pbFormat, nullptr);
    EXPECT_EQ(assigned.majortype, GUID_NULL);

    // A record the peer made: its block is copied, never borrowed.
    AM_MEDIA_TYPE raw;
    vvideo::initMediaType(raw, sizeof(VIDEOINFOHEADER));
    raw.formattype = FORMAT_VideoInfo;
    reinterpret_cast<VIDEOINFOHEADER*>(raw.pbFormat)->bmiHeader.biWidth = 640;
    dvMediaType fromRaw(&raw);
    // Cleared before the copy is read, so the width of 640 can only come from the copy's own
    // block.
    vvideo::clearMediaType(raw);
    EXPECT_EQ(raw.pbFormat, nullptr);
    EXPECT_EQ(fromRaw.width(), 640u);

    dvMediaType given;
    const unsigned char block[4] = {1, 2, 3, 4};
    given.initType(sizeof block, block);
    EXPECT_EQ(given.cbFormat, 4u);
    EXPECT_EQ(std::memcmp(given.pbFormat, block, 4), 0);
}

TEST(DvMediaType, BlocksTooShortAnswerNothing)
{
    // A peer's record whose block is shorter than its format type says is never read past.
    dvMediaType t;
    // Sixteen bytes are fewer than a VIDEOINFOHEADER (88) or a DVINFO (32) needs, so both typed
    // views must be null and the sizes 0.
    t.initType(16, nullptr);
    t.formattype = FORMAT_VideoInfo;
    EXPECT_EQ(t.videoInfo(), nullptr);
    EXPECT_EQ(t.width(), 0u);
    EXPECT_EQ(t.frameSize(), 0u);
    t.formattype = FORMAT_DvInfo;
    EXPECT_EQ(t.dvInfo(), nullptr);
    EXPECT_EQ(t.height(), 0u);
    dvMediaType empty;
    EXPECT_EQ(empty.timePerFrame(), 0);
    // Without a block there is nowhere to store the time; the call must leave the type empty and
    // not write through a null pointer.
    empty.setTimePerFrame(5);
    EXPECT_EQ(empty.bmiHeader(), nullptr);
}
