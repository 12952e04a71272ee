#pragma once

#include "platform/com/guid.h"

// The root interface of every COM object. Objects count their references and free themselves
// when the count reaches 0.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

extern PLATFORM_API const IID IID_IUnknown;
