/*
 * Answers a pin's COM queries from the fields passed in and keeps no state. A null out pointer
 * gives E_POINTER, except that connectedTo reports a missing peer first. The peer and the filter
 * are handed out with a reference that the asker must release, and the pin id in memory the asker
 * frees with CoTaskMemFree.
 */
#include "fenrow/dv/internal/pinQueries.h"

#include "fenrow/dv/dvEnumPins.h"
#include "platform/com/oleauto.h"

#include <cstring>
#include <new>

namespace vvideo::internal {

void copyPinName(char16_t (&to)[128], const char16_t* from)
{
    size_t n = 0;
    // The terminator fits: a name of 200 characters stops at n = 127, and a null `from` leaves n
    // at 0, an empty name.
    for (; from && from[n] && n < 127; ++n)
        to[n] = from[n];
    to[n] = 0;
}

HRESULT connectedTo(IPin* connected, IPin** out)
{
    if (!connected) {
        if (out)
            *out = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    if (!out)
        return E_POINTER;
    *out = connected;
    connected->AddRef();
    return S_OK;
}

HRESULT connectionType(const dvMediaType& type, AM_MEDIA_TYPE* out)
{
    if (!out)
        return E_POINTER;
    initMediaType(*out, 0);
    copyMediaType(*out, &type);
    return S_OK;
}

HRESULT pinInfo(IBaseFilter* filter, PIN_DIRECTION direction, const char16_t (&name)[128], PIN_INFO* out)
{
    if (!out)
        return E_POINTER;
    out->pFilter = filter;
    if (filter)
        filter->AddRef();
    out->dir = direction;
    std::memcpy(out->achName, name, sizeof name);
    return S_OK;
}

HRESULT pinDirection(PIN_DIRECTION direction, PIN_DIRECTION* out)
{
    if (!out)
        return E_POINTER;
    *out = direction;
    return S_OK;
}

HRESULT pinId(const char16_t (&name)[128], LPWSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof name));
    if (!*out)
        return E_OUTOFMEMORY;
    // Copies the whole array, 128 two-byte characters or 256 bytes, so the terminator comes along
    // whatever the name's length.
    std::memcpy(*out, name, sizeof name);
    return S_OK;
}

HRESULT enumeratePins(std::initializer_list<IPin*> pins, IEnumPins** out)
{
    if (!out)
        return E_POINTER;
    auto* e = new (std::nothrow) dvEnumPins;
    if (!e) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    for (IPin* pin : pins)
        e->setPin(pin);
    *out = e;
    return S_OK;
}

} // namespace vvideo::internal
