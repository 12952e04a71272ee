#pragma once

// Resource look-ups shared with the drawing calls.

#include "platform/sys/resources.h"

#include <cstdint>

namespace platform::internal {

// The number of the registration that holds the resource, never the same for two tables that
// were registered, even at one address; 0 for a resource no table holds. Images made from a
// resource are kept under it, so a table that left can never answer for a new one.
uint64_t resourceTableSerial(HRSRC resource);

} // namespace platform::internal
