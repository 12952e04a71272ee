// The DirectShow classes the platform serves.

#include "platform/dshow/internal/classes.h"

#include "platform/dshow/devices.h"
#include "platform/dshow/internal/dvDevices.h"
#include "platform/dshow/graph.h"
#include "platform/internal/systemClasses.h"

namespace platform::dshow {

// Registers each class identifier with the function that creates its objects. Those functions
// share one signature: the outer object, the interface wanted and the place for the result. The
// last call adds further classes from the `dv` namespace.
void addSystemClasses()
{
    using platform::internal::addSystemClass;
    addSystemClass(CLSID_FilterGraph, createFilterGraph);
    addSystemClass(CLSID_MemoryAllocator, createMemAllocator);
    addSystemClass(CLSID_SystemClock, createSystemClock);
    addSystemClass(CLSID_SystemDeviceEnum, createDeviceEnum);
    addSystemClass(CLSID_CaptureGraphBuilder2, createCaptureGraphBuilder);
    dv::addDvClasses();
}

} // namespace platform::dshow
