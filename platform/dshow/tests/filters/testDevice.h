#pragma once

#include "platform/dshow/testDevices.h"

#include <string>

namespace vtest {

// A device of the device enumerator for the life of the object.
class TestDevice {
public:
    TestDevice(const CLSID& category, const std::u16string& kind, const std::u16string& name,
               const std::u16string& friendlyName, platform::TestDeviceFactory factory)
        : cookie_(platform::registerTestDevice(category, kind, name, friendlyName, std::move(factory)))
    {
    }
    ~TestDevice() { platform::unregisterTestDevice(cookie_); }
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

private:
    DWORD cookie_;
};

} // namespace vtest
