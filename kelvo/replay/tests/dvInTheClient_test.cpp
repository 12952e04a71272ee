// DV in one offscreen client over the real DV library and a synthetic camera: the plug-in object
// with the DV plug-in Dunmore, and the DV panel with the library loaded under its second name.

#include "kelvo/replay/OxbelDirect.h"
#include "kelvo/replay/uiVideoCore.h"

#include "framework/core/lib.h"
#include "kelvo/app/uiClasses.h"
#include "kelvo/replay/tests/layoutReader.h"
#include "kelvo/replay/tests/replayScreen.h"
#include "platform/dshow/syntheticDv.h"
#include "platform/user/capture.h"
#include "tests/support/configHome.h"
#include "tests/support/fakeVolumeFacts.h"
#include "tests/support/programFolder.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

// Graphs build and frames record in seconds under the sanitizers; the waits end at the event.
constexpr std::chrono::milliseconds kVideoWait{60000};
// One PAL frame in the library's record file.
constexpr uint64_t kPalRecord = 144384;

uint64_t recordedFrames()
{
    struct stat st {};
    return ::stat("temp.dv", &st) == 0 ? static_cast<uint64_t>(st.st_size) / kPalRecord : 0;
}

// A function of the DV library the panel loaded.
void* dvFunction(const char* name)
{
    void* library = ::dlopen((vtest::programFolder() + "/fenrow.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    void* f = ::dlsym(library, name);
    ::dlclose(library);
    return f;
}

class DvInTheClient : public vtest::ReplayScreen {
protected:
    DvInTheClient() { setenv("VPLATFORM_DV_DEVICES", "synthetic:pal", 1); }
    ~DvInTheClient() override
    {
        vtest::pumpScreen();
        unsetenv("VPLATFORM_DV_DEVICES");
    }

    static bool pumpUntil(const std::function<bool()>& condition)
    {
        return vtest::waitFor(condition, kVideoWait, [] {
            vtest::pumpScreen();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            vtest::pumpScreen();
        });
    }

    // The camera's frame number in the picture the window shows; nothing without a picture.
    static std::optional<uint32_t> shown(HWND window)
    {
        vtest::pumpScreen();
        const std::optional<platform::Pixels> pixels = platform::captureWindow(window);
        return pixels ? platform::readDvBarCode(*pixels) : std::nullopt;
    }

    // The pictures keep coming: `count` different frames in turn.
    static bool advancing(HWND window, size_t count)
    {
        std::set<uint32_t> frames;
        return pumpUntil([&] {
            if (const std::optional<uint32_t> k = shown(window))
                frames.insert(*k);
            return frames.size() >= count;
        });
    }

    vtest::ConfigHome config;
    vtest::FakeVolumeFacts volume{512};
};

} // namespace

TEST_F(DvInTheClient, ThePlugInObjectRecordsAndReplaysThroughDunmoreAndStartsItAgain)
{
    auto* direct = vtest::readElement<OxbelDirect>(
        u"OxbelDirect", screen.root.get(),
        u"name=\"video\" param=\"DV\" uix=\"0\" uiy=\"0\" uiwidth=\"160\" uiheight=\"120\" uishow=\"1\"");
    ASSERT_NE(direct, nullptr);
    const vcore::lib dunmore(vcore::lib::module(u"Dunmore.so"));
    ASSERT_NE(dunmore.handle(), nullptr) << "the DV choice loads Dunmore";
    // The Replay panel's box lends the object its place, as the layout does once it is read.
    direct->setAttr(u"uiwidth", 320);
    direct->setAttr(u"uiheight", 240);
    direct->update(uiUpdate(u"resized"));
    ASSERT_TRUE(advancing(direct->winId(), 3)) << "no live picture";

    give({u"zav_message", u"XR"});
    ASSERT_TRUE(pumpUntil([] { return recordedFrames() >= 110; })) << "nothing recorded";
    give({u"zav_message", u"XN", u"25"});
    give({u"zav_message", u"XI", u"01", u"25"});
    give({u"zav_message", u"XO", u"01", u"75"});
    give({u"zav_message", u"XS"});
    const uint64_t recorded = recordedFrames();

    give({u"video_play", u"1"});
    EXPECT_EQ(sentNamed(u"video_replay").size(), 1u);
    EXPECT_TRUE(direct->replayActive());
    auto position = [&] {
        double seconds = -1;
        auto get = reinterpret_cast<int (*)(double*)>(dunmore.symbol(u"_getposition@4"));
        return get && get(&seconds) == 1 ? seconds : -1;
    };
    // Frames 25 to 75: seconds 1 to 3.
    ASSERT_TRUE(pumpUntil([&] { return position() >= 1.0 && position() <= 3.0; })) << position();
    EXPECT_TRUE(advancing(direct->winId(), 3)) << "no replayed pictures";
    EXPECT_EQ(recordedFrames(), recorded) << "the recording ended at XS";

    // Dunmore has no _resync@4: the object cleans it up and starts it again, live, in the window's
    // size.
    give({u"video_reinit"});
    EXPECT_NE(vcore::lib::module(u"Dunmore.so"), nullptr);
    EXPECT_TRUE(advancing(direct->winId(), 3)) << "no live picture after the new start";

    // The instance would otherwise live to the end of the process, as in the client.
    if (auto cleanup = reinterpret_cast<int (*)()>(dunmore.symbol(u"_cleanup@0")))
        cleanup();
    delete direct;
}

TEST_F(DvInTheClient, ThePanelShowsTheCameraThroughTheLibrarysSecondName)
{
    auto* panel = vtest::readElement<uiVideoCore>(
        u"uiVideoCore", screen.root.get(),
        u"name=\"dv\" delayport=\"0\" uix=\"20\" uiy=\"10\" uiwidth=\"320\" uiheight=\"240\" uishow=\"1\"");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->initialized());
    // "fenrow.dll" is the DV library under a second name: loading it by its first name finds the
    // one copy loaded, as the DV plug-in in the same client would.
    const std::string folder = vtest::programFolder();
    void* second = ::dlopen((folder + "/fenrow.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    void* first = ::dlopen((folder + "/fenrow_dv.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(::dlsym(first, "dvReplay_init"), ::dlsym(second, "dvReplay_init"));
    ::dlclose(first);
    ::dlclose(second);
    ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(panel->winId()) != FALSE; }));
    EXPECT_TRUE(advancing(panel->winId(), 3)) << "no camera picture in the panel";

    // The library stays loaded; its graphs go, and the next test records in its own directory.
    delete panel;
    if (auto quit = reinterpret_cast<void (*)()>(dvFunction("dvReplay_quit")))
        quit();
    if (auto recFile = reinterpret_cast<void (*)(const char*)>(dvFunction("dvReplay_setRecFile")))
        recFile("temp.dv");
}
