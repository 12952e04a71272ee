#pragma once

// Named properties of an object, read as variants: the device enumerator's monikers hand out a
// bag with each device's "FriendlyName".

#include "platform/com/oleauto.h"

// Where a reader would log the properties it could not read; nothing here uses one.
struct IErrorLog;

struct IPropertyBag : IUnknown {
    // The property `name` into `value` (initialised by the caller, VT_EMPTY or the type wanted;
    // cleared by the caller with VariantClear). E_INVALIDARG for a property the bag lacks,
    // DISP_E_TYPEMISMATCH for a type it cannot give.
    virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;

protected:
    ~IPropertyBag() = default;
};
PLATFORM_INTERFACE_ID(IPropertyBag)
