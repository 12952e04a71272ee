/*
 * Tests the IEEE 1394 DV camera source. Two tests hand synthetic frames to a detached camera, so
 * they need no hardware; the other two look at the machine's real bus and skip when it does not
 * suit them. Where a graph is built, the camera's output is rendered into a FrameSink, and the
 * checks compare what arrived there with the camera's own counters.
 */
#include "platform/dshow/syntheticDv.h"
#include "platform/dshow/testIeee1394.h"
#include "platform/dshow/tests/dvSupport.h"
#include "platform/dshow/tests/graphFixture.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <glob.h>

using vtest::ComPtr;
using vtest::FrameSink;

namespace {

bool hasFireWireDevices()
{
    // Zeroed first, so that globfree has a valid structure to work on even when glob finds nothing
    // and reports an error.
    glob_t found{};
    const bool any = ::glob("/dev/fw*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}

std::vector<std::u16string> busCameras()
{
    std::vector<std::u16string> out;
    for (const std::u16string& name : vtest::deviceNames(CLSID_VideoInputDeviceCategory))
        if (name.rfind(u"@device:1394:", 0) == 0)
            out.push_back(name);
    return out;
}

using Ieee1394Camera = vtest::GraphTest;

// Of the five frames handed in, two must reach the sink, one counts as incomplete and two as
// refused: the one of the other system and the one of 100000 bytes. The receive call answers 0 for
// all of them, so only the counters tell them apart.
TEST_F(Ieee1394Camera, ReceiverDeliversCompleteFramesOfItsSystemAndCountsTheRest)
{
    ComPtr<IBaseFilter> camera(platform::createDetachedIeee1394Camera(true));
    ASSERT_EQ(graph->AddFilter(camera.get(), u"dvSource"), S_OK);
    auto sink = add(FrameSink::create(), u"sink");
    ASSERT_EQ(graph->Render(pin(camera.get(), u"Output").get()), S_OK);
    ASSERT_EQ(control->Run(0), S_OK);

    std::vector<uint8_t> first = platform::syntheticDvFrame(true, 40);
    std::vector<uint8_t> second = platform::syntheticDvFrame(true, 41);
    std::vector<uint8_t> ntsc = platform::syntheticDvFrame(false, 7);
    struct Step {
        const char* name;
        std::vector<uint8_t>* frame;
        int length;
        bool complete;
    } steps[] = {
        {"complete", &first, 144000, true},
        {"packets missing", &second, 144000, false},
        {"a frame of the other system", &ntsc, 120000, true},
        {"cut short", &second, 100000, true},
        {"complete again", &second, 144000, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(platform::receiveIeee1394Frame(camera.get(), s.frame->data(), s.length, s.complete), 0);
    }
    // Waits for both good frames before stopping, rather than relying on their having arrived when
    // the receive calls return.
    ASSERT_TRUE(vtest::waitFor([&] { return sink->count() >= 2; }));
    control->Stop();
    const auto frames = sink->frames();
    // The exact count also shows that no bad frame slipped through between the two good ones.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].bytes, first);
    EXPECT_EQ(frames[1].bytes, second);
    EXPECT_TRUE(frames[0].timed && frames[1].timed);
    const platform::Ieee1394Counts counts = platform::ieee1394Counts(camera.get());
    EXPECT_EQ(counts.incomplete, 1u);
    EXPECT_EQ(counts.refused, 2u);
}

// The graph is connected but never run. The frame itself is whole and of the camera's system, so
// the stopped state alone accounts for the refusal.
TEST_F(Ieee1394Camera, StoppedCameraDeliversNothing)
{
    ComPtr<IBaseFilter> camera(platform::createDetachedIeee1394Camera(false));
    ASSERT_EQ(graph->AddFilter(camera.get(), u"dvSource"), S_OK);
    auto sink = add(FrameSink::create(), u"sink");
    ASSERT_EQ(graph->Render(pin(camera.get(), u"Output").get()), S_OK);
    std::vector<uint8_t> frame = platform::syntheticDvFrame(false, 1);
    platform::receiveIeee1394Frame(camera.get(), frame.data(), 120000, true);
    EXPECT_EQ(sink->count(), 0u);
    EXPECT_EQ(platform::ieee1394Counts(camera.get()).refused, 1u);
}

TEST(Ieee1394Bus, MachineWithoutFireWireListsNoCameraAndFailsNothing)
{
    if (hasFireWireDevices())
        GTEST_SKIP() << "this machine has /dev/fw* devices";
    // This test has no fixture to join an apartment for it, and listing devices goes through COM
    // classes.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_TRUE(busCameras().empty());
}

TEST_F(Ieee1394Camera, AttachedCameraDeliversFrames)
{
    const std::vector<std::u16string> cameras = busCameras();
    if (cameras.empty())
        GTEST_SKIP() << "no IEEE 1394 DV camera is attached";
    ComPtr<IBaseFilter> camera = vtest::bindDevice(CLSID_VideoInputDeviceCategory, cameras.front());
    ASSERT_TRUE(camera);
    ASSERT_EQ(graph->AddFilter(camera.get(), u"dvSource"), S_OK);
    auto sink = add(FrameSink::create(), u"sink");
    ASSERT_EQ(graph->Render(pin(camera.get(), u"Output").get()), S_OK);
    ASSERT_EQ(control->Run(0), S_OK);
    ASSERT_TRUE(vtest::waitFor([&] { return sink->count() >= 10; }));
    control->Stop();
    // The system of the attached camera is not known beforehand, so the frame size of either one
    // passes.
    for (const vtest::ReceivedFrame& f : sink->frames())
        EXPECT_TRUE(f.bytes.size() == 144000 || f.bytes.size() == 120000);
}

} // namespace
