#pragma once

// Test-only: devices that tests add to a category of the device enumerator. They are listed
// after the platform's own devices, in the order registered.

#include "platform/dshow/devices.h"

#include <functional>
#include <string>

namespace platform {

// Makes the device's filter with one reference for the caller, or null when it cannot.
using TestDeviceFactory = std::function<IBaseFilter*()>;

// Lists a device in `category` with the display name "@device:<kind>:<name>"; answers the
// cookie that removes it again (never 0).
PLATFORM_API DWORD registerTestDevice(REFCLSID category, const std::u16string& kind, const std::u16string& name,
                                      const std::u16string& friendlyName, TestDeviceFactory factory);
PLATFORM_API void unregisterTestDevice(DWORD cookie);

} // namespace platform
