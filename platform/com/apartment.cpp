/*
 * Counts for each thread how often it joined an apartment and remembers the kind, which stays
 * fixed until every join has been undone. The class registry reads the state through
 * currentApartment and turns away a thread that has not joined.
 */
#include "platform/com/apartment.h"

#include "platform/com/dragDrop.h"

namespace {

struct Apartment {
    bool multithreaded = false;
    unsigned joins = 0;
};
thread_local Apartment apartment;

} // namespace

HRESULT CoInitializeEx(LPVOID, DWORD coInit)
{
    const bool multithreaded = (coInit & COINIT_APARTMENTTHREADED) == 0;
    if (apartment.joins > 0) {
        if (apartment.multithreaded != multithreaded)
            return RPC_E_CHANGED_MODE;
        ++apartment.joins;
        return S_FALSE;
    }
    apartment.multithreaded = multithreaded;
    apartment.joins = 1;
    return S_OK;
}

HRESULT CoInitialize(LPVOID reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize()
{
    // A call without a matching join is ignored, so the unsigned count cannot wrap.
    if (apartment.joins > 0)
        --apartment.joins;
}

HRESULT OleInitialize(LPVOID)
{
    return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void OleUninitialize()
{
    CoUninitialize();
}

namespace platform {

int currentApartment()
{
    if (apartment.joins == 0)
        return 0;
    // The added 1 keeps multithreaded apart from none: 0 + 1 gives 1, 2 + 1 gives 3.
    return (apartment.multithreaded ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED) + 1;
}

} // namespace platform
