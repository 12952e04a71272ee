/*
 * Plays the receiving end of a pin connection from a fixed script. A connecting pin offers types
 * to ReceiveConnection, which logs each one and accepts only the scripted subtypes; the peer is
 * then referenced until Disconnect or destruction. Allocator notices and samples are merely
 * counted, so a test can check afterwards what reached the pin.
 */
#include "fenrow/dv/tests/scriptedPin.h"

namespace dvtest {

scriptedPin::~scriptedPin()
{
    if (connector)
        connector->Release();
}

HRESULT scriptedPin::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // IUnknown is answered through the IPin base each time, because COM compares that pointer to
    // tell whether two interfaces belong to one object.
    if (iid == IID_IPin || iid == IID_IUnknown) {
        *out = static_cast<IPin*>(this);
    } else if (iid == IID_IMemInputPin && _script.sampleInput) {
        *out = static_cast<IMemInputPin*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG scriptedPin::Release()
{
    // Kept in a local, since members may not be touched after the delete.
    const ULONG left = --_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT scriptedPin::ReceiveConnection(IPin* pin, const AM_MEDIA_TYPE* type)
{
    // Logged before the decision, so refused offers appear too; a missing type is logged as
    // GUID_NULL.
    offered.push_back(type ? type->subtype : GUID_NULL);
    for (const GUID& accepted : _script.acceptedSubtypes) {
        if (type && type->subtype == accepted) {
            pin->AddRef();
            connector = pin;
            return S_OK;
        }
    }
    return _script.refusal;
}

HRESULT scriptedPin::Disconnect()
{
    if (!connector)
        return S_FALSE;
    connector->Release();
    connector = nullptr;
    return S_OK;
}

HRESULT scriptedPin::ConnectedTo(IPin** pin)
{
    if (!pin)
        return E_POINTER;
    *pin = connector;
    if (!connector)
        return VFW_E_NOT_CONNECTED;
    connector->AddRef();
    return S_OK;
}

HRESULT scriptedPin::QueryDirection(PIN_DIRECTION* d)
{
    if (!d)
        return E_POINTER;
    *d = PINDIR_INPUT;
    return S_OK;
}

HRESULT scriptedPin::QueryAccept(const AM_MEDIA_TYPE*)
{
    ++queryAccepts;
    return _script.queryAccept;
}

HRESULT scriptedPin::NotifyAllocator(IMemAllocator* announced, BOOL)
{
    ++notifications;
    allocator = announced;
    return S_OK;
}

HRESULT scriptedPin::Receive(IMediaSample*)
{
    ++samples;
    return _script.receive;
}

HRESULT scriptedPin::ReceiveMultiple(IMediaSample**, LONG n, LONG* processed)
{
    samples += n;
    if (processed)
        *processed = n;
    return S_OK;
}

} // namespace dvtest
