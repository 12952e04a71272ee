#pragma once

// Where the device enumerator's devices come from: providers inside the platform, listed by
// rank, lowest first.

#include "platform/dshow/filters.h"
#include "platform/internal/systemClasses.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::dshow {

// One device or filter of a category.
struct DeviceEntry {
    std::u16string displayName; // "@device:<kind>:<name>"
    std::u16string friendlyName;
    // Makes the device's filter with one reference for the caller.
    std::function<HRESULT(IBaseFilter** filter)> create;
};

class DeviceProvider {
public:
    virtual ~DeviceProvider() = default;
    // Appends the devices of `category` present now. Called on any thread.
    virtual void listDevices(REFCLSID category, std::vector<DeviceEntry>& out) = 0;
};

// Ranks: the cameras attached to the machine, then those the environment names, then the
// system filters, then the devices of tests.
constexpr int kRankAttachedCameras = 100;
constexpr int kRankConfiguredCameras = 200;
constexpr int kRankSystemFilters = 300;
constexpr int kRankTestDevices = 900;

// Adds a provider for the life of the process; the platform keeps the pointer. Call from
// addSystemClasses.
void addDeviceProvider(int rank, DeviceProvider* provider);

// A filter the system offers by name: served by CoCreateInstance through the class table and
// listed in CLSID_LegacyAmFilterCategory as "@device:sw:<braced class identifier>" with its
// friendly name. Call from addSystemClasses.
void addSystemFilter(REFCLSID clsid, const std::u16string& friendlyName, platform::internal::ClassCreator create);

// The devices of `category`, by provider rank and in each provider's order.
std::vector<DeviceEntry> listDevices(REFCLSID category);

// The display name of a device: "@device:<kind>:<name>".
std::u16string deviceDisplayName(const std::u16string& kind, const std::u16string& name);

} // namespace platform::dshow
