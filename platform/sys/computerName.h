#pragma once

// The name of this computer: its host name up to the first dot, as the system spells it.

#include "platform/export.h"
#include "platform/types.h"

// `size` holds the room in `buffer`, in characters. On success the name is written with its
// terminator and `size` becomes its length. When it does not fit, FALSE (ERROR_BUFFER_OVERFLOW)
// and `size` becomes the room needed, terminator included.
PLATFORM_API BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);
