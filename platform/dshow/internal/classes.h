#pragma once

// The creators of the DirectShow classes the platform serves (platform/internal/systemClasses.h).

#include "platform/com/unknown.h"

namespace platform::dshow {

HRESULT createFilterGraph(IUnknown* outer, REFIID iid, void** object);
HRESULT createMemAllocator(IUnknown* outer, REFIID iid, void** object);
HRESULT createSystemClock(IUnknown* outer, REFIID iid, void** object);
HRESULT createDeviceEnum(IUnknown* outer, REFIID iid, void** object);
HRESULT createCaptureGraphBuilder(IUnknown* outer, REFIID iid, void** object);

// Fills the platform's class table; called once, on the first creation of any system class.
void addSystemClasses();

} // namespace platform::dshow
