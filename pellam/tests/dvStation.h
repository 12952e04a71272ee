#pragma once

// A DV station for the DV engine's tests: the cameras the platform lists while it lives, a
// registry and a disk of the test's own, and the DV library of the program's folder, which the
// engine keeps loaded. At the end the library's graphs are torn down, so the next test builds them
// afresh with its own cameras.

#include "platform/dshow/filters.h"
#include "tests/support/configHome.h"
#include "tests/support/fakeVolumeFacts.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace pellamtest {

class dvStation {
public:
    // `cameras` as VPLATFORM_DV_DEVICES lists them ("synthetic:pal"; "" for none).
    explicit dvStation(const char* cameras);
    ~dvStation();
    dvStation(const dvStation&) = delete;
    dvStation& operator=(const dvStation&) = delete;

private:
    vtest::ConfigHome m_config;
    vtest::FakeVolumeFacts m_volume{512};
};

// A PAL camera the test registers as the only camera, whose frames come from a thread of the test
// at 25 a second until stopDelivering().
class testCamera {
public:
    testCamera();
    ~testCamera();
    testCamera(const testCamera&) = delete;
    testCamera& operator=(const testCamera&) = delete;

    // The camera goes silent, as one whose cable was pulled.
    void stopDelivering();
    // From now on one frame every `gap`, as a camera on a machine too busy for its pace.
    void setGap(std::chrono::milliseconds gap) { m_gap = static_cast<int>(gap.count()); }
    // Frames handed to the camera.
    uint64_t delivered() const { return m_delivered; }

private:
    void run();

    uint32_t m_cookie = 0;
    IBaseFilter* m_filter = nullptr;
    std::atomic<bool> m_delivering{true};
    std::atomic<bool> m_ending{false};
    std::atomic<uint64_t> m_delivered{0};
    // Milliseconds between two frames.
    std::atomic<int> m_gap{40};
    std::thread m_thread;
};

// A DV library function of the loaded library; null when it is not loaded or lacks it.
void* dvFunction(const char* name);
// The record file the library writes without a name: "temp.dv" in the working directory.
uint64_t recordedBytes(const std::string& file = "temp.dv");

} // namespace pellamtest
