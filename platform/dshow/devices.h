#pragma once

// The system device enumerator: the devices and filters of a category, each as a moniker that
// binds to the filter (BindToObject, IID_IBaseFilter) and to a property bag holding its
// "FriendlyName" (BindToStorage, IID_IPropertyBag). Display names read "@device:<kind>:<name>".
//
// Devices come from providers inside the platform, in a fixed order, and from the test-only
// registration of platform/dshow/testDevices.h.

#include "platform/com/moniker.h"
#include "platform/com/propertyBag.h"
#include "platform/dshow/filters.h"

struct ICreateDevEnum : IUnknown {
    // The category's devices, enumerated in their order; S_FALSE and a null enumerator when the
    // category has none. `flags` are ignored.
    virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** devices, DWORD flags) = 0;

protected:
    ~ICreateDevEnum() = default;
};
PLATFORM_INTERFACE_ID(ICreateDevEnum)

extern PLATFORM_API const CLSID CLSID_SystemDeviceEnum;
// Video capture devices.
extern PLATFORM_API const CLSID CLSID_VideoInputDeviceCategory;
// The filters the system offers by name.
extern PLATFORM_API const CLSID CLSID_LegacyAmFilterCategory;
