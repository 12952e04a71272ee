/*
 * Gives DV tests their surroundings: a camera list in the environment, a camera fed by a thread,
 * and lookups into the loaded DV library. The station changes state of the whole process, so its
 * destructor resets it, skipping library calls that dvFunction does not find. The test camera
 * registers a filter and pushes synthetic frames into it from its thread.
 */
#include "pellam/tests/dvStation.h"

#include "framework/core/lib.h"
#include "framework/core/str.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/syntheticDv.h"
#include "platform/dshow/testDevices.h"
#include "platform/dshow/testIeee1394.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>

namespace pellamtest {

dvStation::dvStation(const char* cameras)
{
    setenv("VPLATFORM_DV_DEVICES", cameras, 1);
}

dvStation::~dvStation()
{
    // No report may reach a record of the test that ends.
    if (auto drain = reinterpret_cast<HWND (*)(HWND, UINT, void*)>(dvFunction("dvReplay_setInfoDrain")))
        drain(nullptr, 0, nullptr);
    if (auto quit = reinterpret_cast<void (*)()>(dvFunction("dvReplay_quit")))
        quit();
    // The next test records into its own working directory.
    if (auto recFile = reinterpret_cast<void (*)(const char*)>(dvFunction("dvReplay_setRecFile")))
        recFile("temp.dv");
    unsetenv("VPLATFORM_DV_DEVICES");
}

testCamera::testCamera()
{
    m_filter = platform::createDetachedIeee1394Camera(true);
    IBaseFilter* filter = m_filter;
    m_cookie = platform::registerTestDevice(CLSID_VideoInputDeviceCategory, u"test", u"pulled", u"Pulled camera",
                                            [filter]() -> IBaseFilter* {
                                                // Each call hands out a reference of its own; the
                                                // one from creation stays with testCamera until its
                                                // destructor.
                                                filter->AddRef();
                                                return filter;
                                            });
    m_thread = std::thread([this] { run(); });
}

testCamera::~testCamera()
{
    // The thread uses m_filter, so it is joined before the release. The join may last a whole gap,
    // since the thread sleeps through it.
    m_ending = true;
    m_thread.join();
    platform::unregisterTestDevice(m_cookie);
    m_filter->Release();
}

void testCamera::stopDelivering()
{
    // A frame already past the check in run() may still arrive after this returns.
    m_delivering = false;
}

void testCamera::run()
{
    // A camera's pace: one frame every 40 ms, unless the test slows it down.
    auto next = std::chrono::steady_clock::now();
    for (uint64_t k = 0; !m_ending; ++k) {
        if (m_delivering) {
            std::vector<uint8_t> frame = platform::syntheticDvFrame(true, k);
            platform::receiveIeee1394Frame(m_filter, frame.data(), static_cast<int>(frame.size()), true);
            ++m_delivered;
        }
        // Counted from the last deadline, not from now, so work does not slow the pace: after 15
        // ms spent on a frame, 25 of the 40 remain to sleep.
        next += std::chrono::milliseconds(m_gap.load());
        std::this_thread::sleep_until(next);
    }
}

void* dvFunction(const char* name)
{
    void* module = vcore::lib::module(u"fenrow_dv.so");
    if (!module)
        return nullptr;
    return vcore::lib(module).symbol(vcore::str(name));
}

uint64_t recordedBytes(const std::string& file)
{
    struct stat st {};
    // A missing file counts as 0 bytes, so a test can poll before it exists.
    return ::stat(file.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

} // namespace pellamtest
