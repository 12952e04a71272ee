/*
 * Drives the capture filter through a connected source pin and checks what it stores, counts and
 * passes on to its preview pin. The sink is connected before init, since its store takes the frame
 * size and rate from the connection. Samples carry a number in their first four bytes, so a frame
 * can be recognised both in the store and at a preview sink. The frame count and the store differ
 * on purpose: frames that arrive while paused, or that are not whole, raise only the count.
 */
#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/dvInputPin.h"
#include "fenrow/dv/dvOutputPin.h"
#include "fenrow/dv/dvRecFilter.h"
#include "fenrow/dv/tests/dvTestFiles.h"
#include "fenrow/dv/tests/dvTestFilters.h"
#include "fenrow/dv/tests/dvTestSamples.h"
#include "platform/com/oleauto.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using dvtest::kPalFrame;
using vvideo::dvRecFilter;

namespace {

// The capture sink behind a source of the library's own bases, as the splitter feeds it.
class CaptureSink : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(source->pin()->Connect(static_cast<IPin*>(sink->inputPin()), nullptr), S_OK);
        ASSERT_TRUE(sink->init(50));
    }
    void TearDown() override
    {
        // The store is closed before the pins are taken apart and the filters released.
        sink->done();
        source->pin()->Disconnect();
        sink->inputPin()->Disconnect();
        sink->Release();
        source->Release();
    }

    // Frame n through the source's pin, as the streaming thread delivers it.
    void deliver(uint32_t n)
    {
        IMediaSample* sample = samples.numbered(n);
        ASSERT_NE(sample, nullptr);
        source->pin()->sendSample(sample);
        // The pin does not take over this reference, so it is given back here after each delivery.
        sample->Release();
    }
    uint32_t numberOf(uint64_t n)
    {
        vvideo::dvFrame frame(kPalFrame);
        // A frame the store does not hold answers all bits set, which no test uses as a sample
        // number.
        if (!sink->store().get(&frame, n))
            return ~0u;
        return dvtest::get32(std::string(reinterpret_cast<char*>(frame.data()), 4), 0);
    }

    dvtest::comThread com;
    dvtest::sampleMaker samples;
    dvtest::sourceFilter* source = dvtest::sourceFilter::create();
    dvRecFilter* sink = new dvRecFilter;
};

TEST_F(CaptureSink, TheStoreTakesTheConnectionsFormat)
{
    EXPECT_EQ(sink->store().frameSize(), kPalFrame);
    EXPECT_EQ(sink->store().framesPerSecond(), 25u);
    EXPECT_EQ(sink->store().ringSize(), 50u);
    AM_MEDIA_TYPE type;
    sink->getMediaType(type);
    EXPECT_EQ(vvideo::dvMediaType(&type).frameSize(), kPalFrame);
    // getMediaType fills a structure that the caller owns, so its contents are freed here.
    vvideo::clearMediaType(type);
}

TEST_F(CaptureSink, PausedFramesAreCountedButNotStored)
{
    sink->setPause(true);
    EXPECT_TRUE(sink->paused());
    for (uint32_t n : {1, 2, 3})
        deliver(n);
    EXPECT_EQ(sink->frameCount(), 3u);
    EXPECT_EQ(sink->store().lastFrame(), 0u);

    sink->setPause(false);
    deliver(4);
    deliver(5);
    // The three paused frames took up no places: samples 4 and 5 become frames 0 and 1, and the
    // store ends at 2.
    EXPECT_EQ(sink->store().lastFrame(), 2u);
    EXPECT_EQ(numberOf(0), 4u);
    EXPECT_EQ(numberOf(1), 5u);
    // The earlier read answered 3 and reset the count, so only the two deliveries since then are
    // left.
    EXPECT_EQ(sink->frameCount(), 2u);
    EXPECT_EQ(sink->frameCount(), 0u) << "read and reset";
}

TEST_F(CaptureSink, AFrameThatIsNotWholeIsCountedButNotStored)
{
    IMediaSample* sample = samples.make(std::string(kPalFrame / 2, '\x21'));
    ASSERT_NE(sample, nullptr);
    source->pin()->sendSample(sample);
    sample->Release();
    EXPECT_EQ(sink->frameCount(), 1u);
    EXPECT_EQ(sink->store().lastFrame(), 0u);
}

TEST_F(CaptureSink, FramesGoOnThroughThePreviewMarkedForShowingAtOnce)
{
    dvtest::sinkFilter* preview = dvtest::sinkFilter::create();
    ASSERT_EQ(sink->previewPin()->Connect(static_cast<IPin*>(preview->pin()), nullptr), S_OK);
    IMediaSample* sample = samples.numbered(8);
    REFERENCE_TIME start = 10;
    REFERENCE_TIME end = 20;
    // Times are set so that their removal on the way through can be seen on this same sample
    // afterwards.
    sample->SetTime(&start, &end);
    EXPECT_TRUE(sink->receive(sink->inputPin(), sample));
    sink->setPause(true);
    deliver(9);
    EXPECT_EQ(preview->numbers(), (std::vector<int32_t>{8, 9})) << "paused frames are passed on too";
    EXPECT_EQ(sample->GetTime(&start, &end), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(sample->IsSyncPoint(), S_OK);
    EXPECT_EQ(sample->IsDiscontinuity(), S_OK);
    sample->Release();
    sink->previewPin()->Disconnect();
    preview->pin()->Disconnect();
    preview->Release();
}

TEST_F(CaptureSink, ThePreviewOffersTheCapturesAllocator)
{
    IMemAllocator* allocator = dvtest::created<IMemAllocator>(CLSID_MemoryAllocator);
    ASSERT_NE(allocator, nullptr);
    dvtest::sourceFilter* camera = dvtest::sourceFilter::create();
    dvRecFilter* capture = new dvRecFilter;
    dvtest::sinkFilter* preview = dvtest::sinkFilter::create();
    // Set before Connect, because the allocator is agreed on while the pins connect; the capture
    // can only offer its preview what its own input was given.
    camera->pin()->setMem(allocator);
    ASSERT_EQ(camera->pin()->Connect(static_cast<IPin*>(capture->inputPin()), nullptr), S_OK);
    ASSERT_EQ(capture->previewPin()->Connect(static_cast<IPin*>(preview->pin()), nullptr), S_OK);
    IMemAllocator* offered = nullptr;
    ASSERT_EQ(preview->pin()->GetAllocator(&offered), S_OK);
    EXPECT_EQ(offered, allocator);
    // GetAllocator hands out a reference, which the caller has to release.
    offered->Release();
    capture->previewPin()->Disconnect();
    preview->pin()->Disconnect();
    camera->pin()->Disconnect();
    capture->inputPin()->Disconnect();
    preview->Release();
    capture->Release();
    camera->Release();
    allocator->Release();
}

TEST_F(CaptureSink, PinsAreInputThenPreview)
{
    IEnumPins* pins = nullptr;
    ASSERT_EQ(sink->EnumPins(&pins), S_OK);
    std::vector<std::u16string> names;
    IPin* pin = nullptr;
    ULONG fetched = 0;
    while (pins->Next(1, &pin, &fetched) == S_OK) {
        LPWSTR id = nullptr;
        pin->QueryId(&id);
        names.emplace_back(id);
        // QueryId allocates the string with the COM task allocator and leaves it to the caller,
        // hence the copy into names first.
        CoTaskMemFree(id);
        pin->Release();
    }
    pins->Release();
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Input", u"Preview"}));
    EXPECT_EQ(sink->EnumPins(nullptr), E_POINTER);
}

TEST_F(CaptureSink, DoneWhileFramesArriveRefusesTheRestAndFreesNothingInUse)
{
    std::atomic<bool> streaming{true};
    std::atomic<uint32_t> sent{0};
    std::thread camera([&] {
        dvtest::comThread thread;
        dvtest::sampleMaker own;
        // The thread goes on sending after done, so frames meet the sink before, during and after
        // its closing.
        while (streaming) {
            IMediaSample* sample = own.numbered(sent);
            if (!sample)
                continue;
            source->pin()->sendSample(sample);
            sample->Release();
            ++sent;
        }
    });
    ASSERT_TRUE(vtest::waitFor([&] { return sink->store().lastFrame() > 20; }));
    sink->done();
    EXPECT_FALSE(sink->store().initialized());
    const uint32_t before = sent;
    // Twenty more sends after done show that the streaming thread neither hangs nor stops when its
    // frames are refused.
    ASSERT_TRUE(vtest::waitFor([&] { return sent > before + 20; }));
    streaming = false;
    camera.join();
    IMediaSample* late = samples.numbered(1);
    EXPECT_FALSE(sink->receive(sink->inputPin(), late));
    late->Release();
    EXPECT_FALSE(sink->store().initialized());

    ASSERT_TRUE(sink->init(50)) << "the next graph build takes frames again";
    // The store built by the second init numbers from 0 again, whatever the first one held.
    deliver(77);
    EXPECT_EQ(numberOf(0), 77u);
}

} // namespace
