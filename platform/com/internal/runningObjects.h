#pragma once

#include "platform/com/unknown.h"

#include <string>

namespace platform::internal {

// The object the running object table publishes first under `displayName`, with one reference;
// null when none is. Item monikers bind through it.
IUnknown* findRunningObject(const std::u16string& displayName);

} // namespace platform::internal
