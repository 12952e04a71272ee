/*
 * Checks the device enumerator from the outside: what a category lists, in which order, and what a
 * listed device's moniker hands out. TestDevice objects keep their devices registered while they
 * live, so each test builds its list on top of the platform's own devices. The order checks work
 * on plain strings gathered by a helper, while the binding test walks the enumerator itself. The
 * last test also names cameras through DvDevicesGuard and checks where they come between attached
 * cameras and test devices.
 */
#include "platform/com/apartment.h"
#include "platform/com/classes.h"
#include "platform/com/oleauto.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/kit/comPtr.h"
#include "platform/dshow/tests/dvSupport.h"
#include "platform/dshow/tests/filters/testDevice.h"
#include "platform/dshow/video.h"
#include "platform/dshow/tests/filters/testSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using platform::dshowkit::ComPtr;
using vtest::TestDevice;
using vtest::TestSource;

namespace {

// Holds copies, so an entry stays valid after its moniker and the strings that came from it are
// released.
struct Listed {
    std::u16string displayName;
    std::u16string friendlyName;
};

class Devices : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                   enumerator.outVoid()),
                  S_OK);
    }

    // Reads a category through its enumerator, one moniker at a time, and returns the entries in
    // the order given. A category without devices gives an empty vector.
    std::vector<Listed> list(const CLSID& category)
    {
        std::vector<Listed> out;
        ComPtr<IEnumMoniker> devices;
        // Compared with S_OK and not tested with FAILED, because an empty category answers
        // S_FALSE, a success code that comes without an enumerator to walk.
        if (enumerator->CreateClassEnumerator(category, devices.out(), 0) != S_OK)
            return out;
        IMoniker* device = nullptr;
        ULONG fetched = 0;
        while (devices->Next(1, &device, &fetched) == S_OK) {
            // Takes over the reference that Next handed out, so each moniker is released at the
            // end of its turn.
            ComPtr<IMoniker> held(device);
            Listed item;
            LPOLESTR name = nullptr;
            EXPECT_EQ(device->GetDisplayName(nullptr, nullptr, &name), S_OK);
            item.displayName = name;
            // The display name is allocated for the caller, who must free it; the line above has
            // copied it by then.
            CoTaskMemFree(name);
            ComPtr<IPropertyBag> bag;
            EXPECT_EQ(device->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.outVoid()), S_OK);
            VARIANT value;
            // The type in the variant tells the bag what to convert to. An empty variant accepts
            // the property as it is, which is why the string type can be checked afterwards.
            VariantInit(&value);
            EXPECT_EQ(bag->Read(u"FriendlyName", &value, nullptr), S_OK);
            EXPECT_EQ(value.vt, VT_BSTR);
            item.friendlyName = value.bstrVal;
            // Frees the string inside the variant, so the name has to be copied before this.
            VariantClear(&value);
            out.push_back(item);
        }
        return out;
    }

    ComPtr<ICreateDevEnum> enumerator;
};

TEST_F(Devices, ListsTheDevicesOfACategoryInTheirOrder)
{
    ComPtr<IEnumMoniker> none;
    EXPECT_EQ(enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, none.out(), 0), S_FALSE);
    EXPECT_FALSE(none) << "no camera on this machine and no test device yet";
    {
        // The inner block bounds the registrations: the devices leave their categories when it
        // ends, which the check after it relies on.
        TestDevice first(CLSID_VideoInputDeviceCategory, u"test", u"front", u"Front camera",
                         [] { return TestSource::create(); });
        // Registered between the two cameras on purpose: it must neither show up among them nor
        // disturb their order.
        TestDevice filter(CLSID_LegacyAmFilterCategory, u"sw", u"pass", u"Pass", [] { return TestSource::create(); });
        TestDevice second(CLSID_VideoInputDeviceCategory, u"test", u"usb-2", u"USB Camera",
                          [] { return TestSource::create(); });
        const std::vector<Listed> cameras = list(CLSID_VideoInputDeviceCategory);
        ASSERT_EQ(cameras.size(), 2u);
        EXPECT_EQ(cameras[0].displayName, u"@device:test:front");
        EXPECT_EQ(cameras[0].friendlyName, u"Front camera");
        EXPECT_EQ(cameras[1].displayName, u"@device:test:usb-2");
        EXPECT_EQ(cameras[1].friendlyName, u"USB Camera");
        // The test's filter comes after the system's own.
        const std::vector<Listed> filters = list(CLSID_LegacyAmFilterCategory);
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(filters.empty());
        EXPECT_EQ(filters.back().friendlyName, u"Pass");
    }
    EXPECT_TRUE(list(CLSID_VideoInputDeviceCategory).empty()) << "the devices went with their registrations";
}

TEST_F(Devices, MonikerBindsToANewFilterOfTheDevice)
{
    // Counts the factory's calls. The lambda holds a reference to it, so it is declared before the
    // device and outlives it.
    int made = 0;
    TestDevice camera(CLSID_VideoInputDeviceCategory, u"test", u"cam", u"Camera", [&made] {
        ++made;
        return TestSource::create();
    });
    // Registered second, so the enumerator hands it out after the working camera.
    TestDevice broken(CLSID_VideoInputDeviceCategory, u"test", u"broken", u"Broken",
                      []() -> IBaseFilter* { return nullptr; });
    ComPtr<IEnumMoniker> devices;
    ASSERT_EQ(enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, devices.out(), 0), S_OK);
    ComPtr<IMoniker> device;
    ULONG fetched = 0;
    ASSERT_EQ(devices->Next(1, device.out(), &fetched), S_OK);
    ComPtr<IBaseFilter> a;
    ComPtr<IBaseFilter> b;
    ASSERT_EQ(device->BindToObject(nullptr, nullptr, IID_IBaseFilter, a.outVoid()), S_OK);
    ASSERT_EQ(device->BindToObject(nullptr, nullptr, IID_IBaseFilter, b.outVoid()), S_OK);
    // Both filters are still held here. Had the first been released, the second could have been
    // given the same address and the comparison would prove nothing.
    EXPECT_NE(a.get(), b.get());
    // Checked before the bind below, so the count covers exactly the two successful binds.
    EXPECT_EQ(made, 2);
    ComPtr<IUnknown> nothing;
    // The filter can be made, but it does not offer the interface asked for, which is a different
    // answer from a device that cannot make its filter.
    EXPECT_EQ(device->BindToObject(nullptr, nullptr, IID_IMemAllocator, nothing.outVoid()), E_NOINTERFACE);

    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(device->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.outVoid()), S_OK);
    VARIANT value;
    VariantInit(&value);
    // A property the bag does not know is refused as a bad argument.
    EXPECT_EQ(bag->Read(u"Description", &value, nullptr), E_INVALIDARG);
    // Asks for an integer, which the name cannot be turned into. Both reads are expected to fail,
    // so there is no string to free afterwards.
    value.vt = VT_I4;
    EXPECT_EQ(bag->Read(u"FriendlyName", &value, nullptr), DISP_E_TYPEMISMATCH);

    ASSERT_EQ(devices->Next(1, device.out(), &fetched), S_OK);
    EXPECT_EQ(device->BindToObject(nullptr, nullptr, IID_IBaseFilter, a.outVoid()), E_FAIL)
        << "a device that cannot make its filter";
    // The pointer held the first camera's filter until the failed bind, which must leave it null
    // and not pointing at the old filter.
    EXPECT_FALSE(a);
    EXPECT_EQ(devices->Next(1, device.out(), &fetched), S_FALSE);
}

TEST_F(Devices, SystemFiltersAreListedByTheirFriendlyNames)
{
    const struct {
        const char16_t* friendlyName;
        CLSID clsid;
    } rows[] = {{u"DV Splitter", CLSID_DVSplitter},
                {u"DV Video Decoder", CLSID_DVVideoCodec},
                {u"Video Renderer", CLSID_VideoRenderer},
                {u"Video Mixing Renderer 9", CLSID_VideoMixingRenderer9}};
    const std::vector<Listed> filters = list(CLSID_LegacyAmFilterCategory);
    for (const auto& row : rows) {
        const std::u16string name(row.friendlyName);
        // Narrowing character by character is enough because the names in the table are plain
        // ASCII.
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        char16_t clsid[40] = {};
        // A class id in braces takes 38 characters and the terminating null, so 40 are enough.
        StringFromGUID2(row.clsid, clsid, 40);
        const auto found = std::find_if(filters.begin(), filters.end(),
                                        [&](const Listed& l) { return l.friendlyName == row.friendlyName; });
        // Fatal, because the iterator is dereferenced next.
        ASSERT_NE(found, filters.end());
        EXPECT_EQ(found->displayName, u"@device:sw:" + std::u16string(clsid));
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(CoCreateInstance(row.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.outVoid()),
                  S_OK);
        CLSID reported{};
        EXPECT_EQ(filter->GetClassID(&reported), S_OK);
        // Closes the circle: the id in the display name creates a filter that reports the same id.
        EXPECT_EQ(reported, row.clsid);
    }
}

TEST_F(Devices, CamerasComeAttachedFirstThenFromTheEnvironmentThenFromTests)
{
    // Six entries separated by semicolons, of which four give cameras: the empty one and the
    // unknown word are skipped without ending the list. The space in the path belongs to the
    // entry, and the friendly name shows just the file's last path component.
    vtest::DvDevicesGuard devices(
        "synthetic:ntsc;;nonsense;file:/nowhere/take one.dv;synthetic:pal;synthetic:silent");
    TestDevice test(CLSID_VideoInputDeviceCategory, u"test", u"cam", u"Test camera",
                    [] { return TestSource::create(); });
    const std::vector<Listed> cameras = list(CLSID_VideoInputDeviceCategory);
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"@device:synthetic:ntsc", u"Synthetic DV camera (NTSC)"},
        {u"@device:file:/nowhere/take one.dv", u"DV file camera (take one.dv)"},
        {u"@device:synthetic:pal", u"Synthetic DV camera (PAL)"},
        {u"@device:synthetic:silent", u"Synthetic DV camera (silent)"},
        {u"@device:test:cam", u"Test camera"},
    };
    // IEEE 1394 cameras, when any are attached, come before all of these.
    ASSERT_GE(cameras.size(), expected.size());
    // The sizes are unsigned, so the check above has to come first. With seven cameras listed and
    // five expected, attached is 2: entries 0 and 1 must be bus cameras, and the expected ones
    // start at index 2.
    const size_t attached = cameras.size() - expected.size();
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    for (size_t i = 0; i < attached; ++i)
        EXPECT_EQ(cameras[i].displayName.rfind(u"@device:1394:", 0), 0u);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(cameras[attached + i].displayName, expected[i].first);
        EXPECT_EQ(cameras[attached + i].friendlyName, expected[i].second);
    }
    // A camera whose file is not there is listed, but cannot be bound.
    ComPtr<IBaseFilter> none = vtest::bindDevice(CLSID_VideoInputDeviceCategory, u"@device:file:/nowhere/take one.dv");
    EXPECT_FALSE(none);
}

} // namespace
