#pragma once

// Apartments: each thread joins one before it uses COM objects. Every object here is free-threaded,
// so joining only records the thread's choice; a thread that asks for the other kind afterwards is
// told so, as the programs expect.

#include "platform/export.h"
#include "platform/types.h"

enum COINIT : DWORD {
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_MULTITHREADED = 0x0,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
};

// S_OK for the thread's first join, S_FALSE for a further one of the same kind (each is left
// once by CoUninitialize), RPC_E_CHANGED_MODE for the other kind.
PLATFORM_API HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
PLATFORM_API HRESULT CoInitialize(LPVOID reserved);
PLATFORM_API void CoUninitialize();

namespace platform {

// The calling thread's apartment: 0 none, else COINIT_MULTITHREADED + 1 or
// COINIT_APARTMENTTHREADED + 1. For checks by the COM holders and tests.
PLATFORM_API int currentApartment();

} // namespace platform
