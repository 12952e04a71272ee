#pragma once

// Test-only: an IEEE 1394 DV camera without a bus behind it, whose frames a test hands in
// through the receiver callback that the bus library calls for a real camera.

#include "platform/dshow/filters.h"

namespace platform {

// One reference for the caller.
PLATFORM_API IBaseFilter* createDetachedIeee1394Camera(bool pal);
// Calls the camera's frame receiver as the bus library does; answers what the receiver answers.
PLATFORM_API int receiveIeee1394Frame(IBaseFilter* camera, unsigned char* data, int length, bool complete);

struct Ieee1394Counts {
    unsigned long incomplete = 0; // frames the bus delivered incomplete, dropped
    unsigned long refused = 0;    // complete frames not delivered (wrong size or system, no buffer)
};
PLATFORM_API Ieee1394Counts ieee1394Counts(IBaseFilter* camera);

} // namespace platform
