// The device providers: the platform's system filters, the devices of tests and whatever the
// platform's areas add.

#include "platform/dshow/internal/deviceProviders.h"

#include "platform/dshow/devices.h"
#include "platform/dshow/testDevices.h"

#include <algorithm>
#include <mutex>

namespace platform::dshow {

namespace {

// The filters of CLSID_LegacyAmFilterCategory. Filled while the class table fills, read after.
class SystemFilters final : public DeviceProvider {
public:
    // Takes no lock, so the filling must be over before listDevices reads filters_. Entries keep
    // the order in which they were added.
    void add(REFCLSID clsid, const std::u16string& friendlyName, platform::internal::ClassCreator create)
    {
        // A GUID in registry form takes 38 characters and the terminating null makes 39, so 40 is
        // enough.
        char16_t text[40] = {};
        StringFromGUID2(clsid, text, 40);
        DeviceEntry entry;
        entry.displayName = deviceDisplayName(u"sw", text);
        entry.friendlyName = friendlyName;
        // The creator is asked for IID_IBaseFilter, which is what makes the cast of the typed
        // pointer to void** valid. The null argument means that the filter is not aggregated.
        entry.create = [create](IBaseFilter** filter) {
            return create(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
        };
        filters_.push_back(std::move(entry));
    }

    void listDevices(REFCLSID category, std::vector<DeviceEntry>& out) override
    {
        if (category == CLSID_LegacyAmFilterCategory)
            out.insert(out.end(), filters_.begin(), filters_.end());
    }

private:
    std::vector<DeviceEntry> filters_;
};

struct TestDevice {
    DWORD cookie;
    CLSID category;
    DeviceEntry entry;
};

class TestDevices final : public DeviceProvider {
public:
    // Cookies count up from 1, so 0 can stand for "no registration" until the DWORD wraps around.
    // The same device added twice gives two entries with different cookies.
    DWORD add(REFCLSID category, DeviceEntry entry)
    {
        std::lock_guard<std::mutex> guard(lock_);
        devices_.push_back(TestDevice{nextCookie_++, category, std::move(entry)});
        // Read while the lock is still held, so the last element is surely the one just added.
        return devices_.back().cookie;
    }

    void remove(DWORD cookie)
    {
        std::lock_guard<std::mutex> guard(lock_);
        // An unknown cookie leaves the list as it is. The devices that stay keep their order.
        devices_.erase(std::remove_if(devices_.begin(), devices_.end(),
                                      [cookie](const TestDevice& d) { return d.cookie == cookie; }),
                       devices_.end());
    }

    void listDevices(REFCLSID category, std::vector<DeviceEntry>& out) override
    {
        // The entries are copied out under the lock, so a listed device can still be created after
        // another thread has unregistered it.
        std::lock_guard<std::mutex> guard(lock_);
        for (const TestDevice& d : devices_)
            if (d.category == category)
                out.push_back(d.entry);
    }

private:
    std::mutex lock_;
    std::vector<TestDevice> devices_;
    DWORD nextCookie_ = 1;
};

struct Ranked {
    int rank;
    DeviceProvider* provider; // kept for the life of the process
};

// The list points at the two member providers, so this object must not be moved or destroyed while
// the list is in use.
struct Providers {
    std::mutex lock;
    std::vector<Ranked> list; // by rank, then by addition
    SystemFilters systemFilters;
    TestDevices testDevices;

    Providers()
    {
        // These two go in without a search, so they must stand in ascending rank:
        // addDeviceProvider relies on a sorted list. No lock is needed, since the static in
        // providers() is initialised by one thread while others wait.
        list.push_back(Ranked{kRankSystemFilters, &systemFilters});
        list.push_back(Ranked{kRankTestDevices, &testDevices});
    }
};

Providers& providers()
{
    // Never destroyed: devices may still be listed while the process ends.
    static auto* p = new Providers;
    return *p;
}

} // namespace

void addDeviceProvider(int rank, DeviceProvider* provider)
{
    Providers& p = providers();
    std::lock_guard<std::mutex> guard(p.lock);
    // Finds the first provider of a higher rank, so a new one goes behind those of its own rank.
    // With ranks 10, 20, 20 and 30, another 20 is inserted at index 3, before the 30.
    auto at = std::upper_bound(p.list.begin(), p.list.end(), rank,
                               [](int r, const Ranked& item) { return r < item.rank; });
    p.list.insert(at, Ranked{rank, provider});
}

void addSystemFilter(REFCLSID clsid, const std::u16string& friendlyName, platform::internal::ClassCreator create)
{
    // The same creator serves both ways to the filter: by class id and as a listed device.
    platform::internal::addSystemClass(clsid, create);
    providers().systemFilters.add(clsid, friendlyName, create);
}

std::vector<DeviceEntry> listDevices(REFCLSID category)
{
    // Comes before the lock below is taken: providers added while the classes are registered go
    // through addDeviceProvider, which takes the same non-recursive mutex.
    platform::internal::ensureSystemClasses();
    // The pointers are copied so that the providers run without the registry's lock. One of them
    // may then take its time, or add a provider, without blocking or deadlocking. The pointers
    // stay valid because providers are kept for the life of the process.
    std::vector<DeviceProvider*> list;
    {
        Providers& p = providers();
        std::lock_guard<std::mutex> guard(p.lock);
        for (const Ranked& r : p.list)
            list.push_back(r.provider);
    }
    std::vector<DeviceEntry> out;
    for (DeviceProvider* provider : list)
        provider->listDevices(category, out);
    return out;
}

// Kind "file" and name "/tmp/a.dv" give "@device:file:/tmp/a.dv".
std::u16string deviceDisplayName(const std::u16string& kind, const std::u16string& name)
{
    return u"@device:" + kind + u":" + name;
}

} // namespace platform::dshow

namespace platform {

DWORD registerTestDevice(REFCLSID category, const std::u16string& kind, const std::u16string& name,
                         const std::u16string& friendlyName, TestDeviceFactory factory)
{
    dshow::DeviceEntry entry;
    entry.displayName = dshow::deviceDisplayName(kind, name);
    entry.friendlyName = friendlyName;
    // An empty factory and a factory that returns null both end as E_FAIL with a null filter, so a
    // test can register a device that fails to open.
    entry.create = [factory = std::move(factory)](IBaseFilter** filter) {
        *filter = factory ? factory() : nullptr;
        return *filter ? S_OK : E_FAIL;
    };
    return dshow::providers().testDevices.add(category, std::move(entry));
}

void unregisterTestDevice(DWORD cookie)
{
    dshow::providers().testDevices.remove(cookie);
}

} // namespace platform
