/*
 * Runs the synthetic and file cameras, and DV files as sources, through real graphs and compares
 * what reaches a FrameSink with frames rebuilt by syntheticDvFrame. A DvDevicesGuard names the
 * cameras first; a camera is then bound by its display name, added, connected and run until the
 * sink has enough frames. Stream time, media time, bar code and bytes identify a frame, so a lost,
 * repeated or reordered one shows up. Some tests use the fixture's graph, others build their own
 * with com_fg and stop and close it themselves.
 */
#include "framework/win/com_fg.h"
#include "framework/win/com_filter.h"
#include "platform/dshow/syntheticDv.h"
#include "platform/dshow/tests/dvSupport.h"
#include "platform/dshow/tests/graphFixture.h"
#include "platform/dshow/video.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using vtest::bindDevice;
using vtest::ComPtr;
using vtest::DvDevicesGuard;
using vtest::FrameSink;

namespace {

// What one DV system must report in its media types. The pack words stand in the order in which
// the capture test gathers them from DVINFO.
struct SystemRow {
    const char* name;
    bool pal;
    DWORD frameSize;
    LONG height;
    REFERENCE_TIME timePerFrame;
    DWORD bitRate;
    DWORD packs[6];
};

// The bit rates follow from frame size and frame time. PAL: 144,000 × 8 bits × 25 = 28,800,000.
// NTSC: 960,000 bits × 10,000,000 / 333,333 = 28,800,028.8, cut to 28,800,028.
const SystemRow kSystems[] = {
    {"pal", true, 144000, 576, 400000, 28800000,
     {0xD1E030D0, 0xFFA0CF3F, 0xD1E03FD0, 0xFFA0CF3F, 0xFF20FFFF, 0xFFFDC83F}},
    {"ntsc", false, 120000, 480, 333333, 28800028,
     {0xD1C030CF, 0xFFA0CF3F, 0xD1C03FCF, 0xFFA0CF3F, 0xFF00FFFF, 0xFFFCC83F}},
};

// The start of frame k: k / 25 s, or k × 1001 / 30000 s.
REFERENCE_TIME frameStart(bool pal, int64_t k)
{
    // Multiplying before dividing keeps the rounding from adding up: NTSC frames 1, 2 and 3 start
    // at 333,666, 667,333 and 1,001,000. Adding up the media type's frame time of 333,333 would
    // drift away from these values.
    return pal ? k * 400000 : k * 1001000 / 3;
}

std::u16string syntheticName(bool pal)
{
    return pal ? u"@device:synthetic:pal" : u"@device:synthetic:ntsc";
}

class DvCamera : public vtest::GraphTest {
protected:
    void TearDown() override
    {
        // Also reached when a fatal check left the test body early with the graph still running.
        // The pointer is tested because SetUp may have failed before it was set.
        if (control)
            control->Stop();
    }

    // Only S_OK counts. S_FALSE, which a graph may answer while its filters are still changing
    // state, is taken as a failure.
    bool run() { return control->Run(0) == S_OK; }
};

TEST_F(DvCamera, CaptureAndSplitterTypesFollowTheSystem)
{
    DvDevicesGuard devices("synthetic:pal;synthetic:ntsc");
    for (const SystemRow& row : kSystems) {
        SCOPED_TRACE(row.name);
        // Called again by hand so that each system starts with a fresh graph; the fixture itself
        // does this just once per test.
        SetUp();
        ComPtr<IBaseFilter> camera = bindDevice(CLSID_VideoInputDeviceCategory, syntheticName(row.pal));
        ASSERT_TRUE(camera);
        ASSERT_EQ(graph->AddFilter(camera.get(), u"dvSource"), S_OK);

        // The capture pin: 'iavs'/'dvsd' with the system's auxiliary packs, of the capture category.
        ComPtr<IPin> output = pin(camera.get(), u"Output");
        EXPECT_EQ(platform::dshowkit::pinCategory(output.get()), PIN_CATEGORY_CAPTURE);
        ComPtr<IEnumMediaTypes> types;
        ASSERT_EQ(output->EnumMediaTypes(types.out()), S_OK);
        AM_MEDIA_TYPE* offered = nullptr;
        ULONG fetched = 0;
        ASSERT_EQ(types->Next(1, &offered, &fetched), S_OK);
        EXPECT_EQ(offered->majortype, MEDIATYPE_Interleaved);
        EXPECT_EQ(offered->subtype, MEDIASUBTYPE_dvsd);
        EXPECT_EQ(offered->formattype, FORMAT_DvInfo);
        EXPECT_EQ(offered->lSampleSize, row.frameSize);
        // Fatal, because the format block is read as a DVINFO next.
        ASSERT_EQ(offered->cbFormat, sizeof(DVINFO));
        const auto* info = reinterpret_cast<const DVINFO*>(offered->pbFormat);
        const DWORD words[6] = {info->dwDVAAuxSrc, info->dwDVAAuxCtl, info->dwDVAAuxSrc1,
                                info->dwDVAAuxCtl1, info->dwDVVAuxSrc, info->dwDVVAuxCtl};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(words[i], row.packs[i]) << "pack word " << i;
        // The enumerator allocated both the structure and its format block, so both are freed. The
        // type further down lies on the stack, and only its block is freed.
        platform::dshowkit::deleteMediaType(offered);

        // The splitter's video: a whole frame a sample, described as the DV library's builder does.
        ComPtr<IBaseFilter> splitter;
        ASSERT_EQ(CoCreateInstance(CLSID_DVSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   splitter.outVoid()),
                  S_OK);
        ASSERT_EQ(graph->AddFilter(splitter.get(), u"dvSplitter"), S_OK);
        // Takes video only, so the camera's interleaved stream cannot go to it directly and Render
        // has to use the splitter.
        auto sink = add(FrameSink::create(MEDIATYPE_Video), u"sink");
        ASSERT_EQ(graph->Render(output.get()), S_OK);
        EXPECT_EQ(peerFilter(camera.get(), u"Output"), u"dvSplitter");
        AM_MEDIA_TYPE video{};
        // Fills in a copy of the connection's type, whose format block then belongs to this test.
        ASSERT_EQ(pin(splitter.get(), u"DVVidOut0")->ConnectionMediaType(&video), S_OK);
        EXPECT_EQ(video.majortype, MEDIATYPE_Video);
        EXPECT_EQ(video.subtype, MEDIASUBTYPE_dvsd);
        ASSERT_EQ(video.formattype, FORMAT_VideoInfo);
        ASSERT_EQ(video.cbFormat, sizeof(VIDEOINFOHEADER));
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(video.pbFormat);
        EXPECT_EQ(vih->bmiHeader.biWidth, 720);
        EXPECT_EQ(vih->bmiHeader.biHeight, row.height);
        EXPECT_EQ(vih->bmiHeader.biSizeImage, row.frameSize);
        EXPECT_EQ(vih->bmiHeader.biCompression, MAKEFOURCC('d', 'v', 's', 'd'));
        EXPECT_EQ(vih->bmiHeader.biBitCount, 24);
        EXPECT_EQ(vih->AvgTimePerFrame, row.timePerFrame);
        EXPECT_EQ(vih->dwBitRate, row.bitRate);
        EXPECT_EQ(vih->rcSource.right, 720);
        EXPECT_EQ(vih->rcSource.bottom, row.height);
        platform::dshowkit::freeMediaType(video);

        // Frames of the system's size, stamped with their stream times from frame 0 on.
        ASSERT_TRUE(run());
        // Four is the least to wait for. More may arrive before the stop, and the loop below
        // checks them too.
        ASSERT_TRUE(vtest::waitFor([&] { return sink->count() >= 4; }));
        control->Stop();
        const auto frames = sink->frames();
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].bytes.size(), row.frameSize);
            EXPECT_TRUE(frames[i].timed);
            // The index alone gives the expected time, so a dropped first frame or a gap would
            // fail here. PAL frame 3 must start at 1,200,000.
            EXPECT_EQ(frames[i].start, frameStart(row.pal, static_cast<int64_t>(i)));
        }
        graph.reset();
    }
}

TEST_F(DvCamera, SyntheticFramesCarryRisingBarCodesAndRebuildByteForByte)
{
    DvDevicesGuard devices("synthetic:pal");
    vwin::com_fg fg;
    ASSERT_TRUE(fg.init(true));
    vwin::com_filter source;
    ASSERT_TRUE(fg.addSource(u"input:synthetic:pal", source, u"dvSource"));
    ComPtr<FrameSink> sink(FrameSink::create());
    ASSERT_TRUE(fg.add(sink.get(), u"sink"));
    ASSERT_TRUE(fg.renderCaptureSource(source, sink.get()));
    ASSERT_TRUE(fg.run(0.0));
    ASSERT_TRUE(vtest::waitFor([&] { return sink->count() >= 6; }));
    fg.stop();
    const auto frames = sink->frames();
    // Empty for the first frame, whose number is not prescribed; from then on each number must be
    // one above the last.
    std::optional<uint32_t> previous;
    for (const vtest::ReceivedFrame& f : frames) {
        SCOPED_TRACE(f.mediaStart);
        // The number is read from the decoded picture, so it does not depend on the times the
        // sample carries.
        const std::optional<platform::Pixels> picture = vtest::decodeDvFrame(f.bytes);
        ASSERT_TRUE(picture);
        const std::optional<uint32_t> k = platform::readDvBarCode(*picture);
        ASSERT_TRUE(k);
        if (previous) {
            EXPECT_EQ(*k, *previous + 1);
        }
        previous = k;
        // Media time and bar code carry the frame number by separate ways and must agree.
        EXPECT_EQ(f.mediaStart, static_cast<LONGLONG>(*k));
        // The number read back is enough to rebuild the whole frame, so encoding must give the
        // same bytes each time.
        EXPECT_EQ(f.bytes, platform::syntheticDvFrame(true, *k)) << "frame " << *k;
    }
    source.close();
    fg.done(false);
}

TEST_F(DvCamera, SyntheticFramesCarryTheirRecordingTime)
{
    // Frame 26 of PAL: 09:30:01 and one frame; frame 35 of NTSC: 09:30:01 and five frames.
    struct Row {
        bool pal;
        uint64_t k;
        uint8_t frames, seconds;
    } rows[] = {{true, 26, 0x01, 0x01}, {false, 35, 0x05, 0x01}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pal ? "pal" : "ntsc");
        const std::vector<uint8_t> frame = platform::syntheticDvFrame(row.pal, row.k);
        ASSERT_FALSE(frame.empty());
        // Sync blocks 4 and 5 of the first subcode block of the second half's first sequence.
        const size_t sequence = row.pal ? 6 : 5;
        // A sequence has 150 blocks of 80 bytes. PAL has 12 sequences and NTSC 10, so the second
        // halves start at sequences 6 and 5. One more block skips the sequence's header block. The
        // offsets come to 901 × 80 = 72,080 for PAL and 751 × 80 = 60,080 for NTSC.
        const uint8_t* block = frame.data() + (sequence * 150 + 1) * 80;
        const uint8_t date[5] = {0x62, 0xFF, 0xD4, 0xE2, 0x10};
        // The digits are binary-coded decimal, 0x30 for 30 minutes and 0x09 for 9 hours, with the
        // bits above them set. The frame byte of the PAL row is thus 0xC1.
        const uint8_t time[5] = {0x63, static_cast<uint8_t>(0xC0 | row.frames),
                                 static_cast<uint8_t>(0x80 | row.seconds), 0x80 | 0x30, 0xC0 | 0x09};
        // A block starts with 3 bytes of its own, followed by sync blocks of 8 bytes whose first 3
        // are an id. Sync block 4 thus has its data at 3 + 4 × 8 + 3 = 38, and block 5 at 46.
        EXPECT_EQ(std::vector<uint8_t>(block + 38, block + 43), std::vector<uint8_t>(date, date + 5));
        EXPECT_EQ(std::vector<uint8_t>(block + 46, block + 51), std::vector<uint8_t>(time, time + 5));
    }
}

TEST_F(DvCamera, SilentCameraRunsAndDeliversNothing)
{
    DvDevicesGuard devices("synthetic:silent;synthetic:pal");
    ComPtr<IBaseFilter> silent = bindDevice(CLSID_VideoInputDeviceCategory, u"@device:synthetic:silent");
    ComPtr<IBaseFilter> live = bindDevice(CLSID_VideoInputDeviceCategory, u"@device:synthetic:pal");
    ASSERT_TRUE(silent && live);
    // Both cameras share one graph, so a single Run starts them and the live one can serve as the
    // measure of time.
    ASSERT_EQ(graph->AddFilter(silent.get(), u"silent"), S_OK);
    ASSERT_EQ(graph->AddFilter(live.get(), u"live"), S_OK);
    auto quiet = add(FrameSink::create(), u"quiet");
    auto busy = add(FrameSink::create(), u"busy");
    ASSERT_EQ(graph->ConnectDirect(pin(silent.get(), u"Output").get(), pin(quiet.get(), u"Input").get(), nullptr),
              S_OK);
    ASSERT_EQ(graph->ConnectDirect(pin(live.get(), u"Output").get(), pin(busy.get(), u"Input").get(), nullptr), S_OK);
    ASSERT_TRUE(run());
    FILTER_STATE state = State_Stopped;
    // A timeout of 0 does not wait, so the silent camera must already have finished going to the
    // running state, frames or not.
    EXPECT_EQ(silent->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    // The live camera beside it shows the graph streams; the silent one stays silent meanwhile.
    ASSERT_TRUE(vtest::waitFor([&] { return busy->count() >= 5; }));
    EXPECT_EQ(quiet->count(), 0u);
}

TEST_F(DvCamera, FileCameraLoopsTheFileByteForByte)
{
    // Three NTSC frames numbered from 100, so a camera that made up its own frames from 0 would
    // not pass.
    ASSERT_TRUE(vtest::writeDvFile("loop.dv", false, 100, 3));
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    const std::string path = std::string(cwd) + "/loop.dv";
    DvDevicesGuard devices("file:" + path);
    const std::vector<std::u16string> names = vtest::deviceNames(CLSID_VideoInputDeviceCategory);
    // The display name contains the path, so it is built from the same string as the device entry.
    // Widening character by character suits an ASCII path.
    const std::u16string name = u"@device:file:" + std::u16string(path.begin(), path.end());
    ASSERT_NE(std::find(names.begin(), names.end(), name), names.end());
    ComPtr<IBaseFilter> camera = bindDevice(CLSID_VideoInputDeviceCategory, name);
    ASSERT_TRUE(camera);
    ASSERT_EQ(graph->AddFilter(camera.get(), u"dvSource"), S_OK);
    auto sink = add(FrameSink::create(), u"sink");
    ASSERT_EQ(graph->Render(pin(camera.get(), u"Output").get()), S_OK);
    ASSERT_TRUE(run());
    // Seven frames cover two full rounds of the file and the start of a third, so the step from
    // last frame to first is seen twice.
    ASSERT_TRUE(vtest::waitFor([&] { return sink->count() >= 7; }));
    control->Stop();
    const auto frames = sink->frames();
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].bytes, platform::syntheticDvFrame(false, 100 + i % 3)) << "frame " << i;
}

TEST_F(DvCamera, DvFileAsSourcePlaysOnceToCompletionAndSeeks)
{
    ASSERT_TRUE(vtest::writeDvFile("five.dv", true, 0, 5));
    vwin::com_fg fg;
    ASSERT_TRUE(fg.init(true));
    ComPtr<FrameSink> sink(FrameSink::create());
    ASSERT_TRUE(fg.add(sink.get(), u"sink"));
    vwin::com_filter source;
    ASSERT_TRUE(fg.renderSource(u"five.dv", source, u"dvSource"));
    // Five PAL frames of 0.04 s each.
    EXPECT_DOUBLE_EQ(fg.len(), 0.2);
    EXPECT_FALSE(fg.finished());
    ASSERT_TRUE(fg.run(0.0));
    EXPECT_EQ(fg.waitForCompletion(10000), EC_COMPLETE);
    EXPECT_TRUE(fg.finished());
    auto frames = sink->frames();
    ASSERT_EQ(frames.size(), 5u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].bytes, platform::syntheticDvFrame(true, i)) << "frame " << i;

    // From 0.08 s on: frames 2 to 4 again, and the end again.
    ASSERT_TRUE(fg.seek(0.08));
    EXPECT_FALSE(fg.finished());
    // Waits for the second end of stream as well, since the eighth frame arrives before it. The
    // sink still holds the first five frames, so three more make eight.
    EXPECT_TRUE(vtest::waitFor([&] { return sink->count() >= 8 && sink->endsOfStream() >= 2; }));
    EXPECT_TRUE(fg.completed(10000));
    frames = sink->frames();
    ASSERT_EQ(frames.size(), 8u);
    // Sink entries 5 to 7 are file frames 2 to 4, hence i - 3.
    for (size_t i = 5; i < 8; ++i)
        EXPECT_EQ(frames[i].bytes, platform::syntheticDvFrame(true, i - 3)) << "frame " << i;
    fg.stop();
    source.close();
    fg.done(false);
}

TEST_F(DvCamera, FilesThatAreNoWholeDvStreamAreRefused)
{
    // The refused files below are cut from a valid frame, so what is wrong with them is their
    // length and not their header.
    const std::vector<uint8_t> frame = platform::syntheticDvFrame(true, 0);
    ASSERT_FALSE(frame.empty());
    struct Row {
        const char* name;
        std::string content;
        HRESULT expected;
    } rows[] = {
        {"text.dv", std::string("just some words\n", 16), VFW_E_UNSUPPORTED_STREAM},
        {"truncated.dv", std::string(frame.begin(), frame.begin() + 100000), VFW_E_UNSUPPORTED_STREAM},
        // A PAL header on a file of one NTSC frame's size.
        {"wrongsize.dv", std::string(frame.begin(), frame.begin() + 120000), VFW_E_UNSUPPORTED_STREAM},
        {"empty.dv", std::string(), VFW_E_UNSUPPORTED_STREAM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // disk before the graph opens it.
        std::ofstream(row.name, std::ios::binary) << row.content;
        const std::string n(row.name);
        ComPtr<IBaseFilter> filter;
        EXPECT_EQ(graph->AddSourceFilter(std::u16string(n.begin(), n.end()).c_str(), nullptr, filter.out()),
                  row.expected);
        // A refusal must not hand out a filter along with the error code.
        EXPECT_FALSE(filter);
    }
    ComPtr<IBaseFilter> filter;
    // For a file that does not exist, any failure code will do.
    EXPECT_TRUE(FAILED(graph->AddSourceFilter(u"missing.dv", nullptr, filter.out())));
}

} // namespace
