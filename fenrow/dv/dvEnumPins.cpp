/*
 * Walks a list of pins for COM callers and holds a reference on each. setPin adds to the list,
 * Next hands pins out from the position with a further reference for the caller, and the
 * destructor gives up the list's own.
 */
#include "fenrow/dv/dvEnumPins.h"

#include <new>

namespace vvideo {

dvEnumPins::~dvEnumPins()
{
    for (IPin* pin : _pins)
        pin->Release();
}

HRESULT dvEnumPins::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IEnumPins) {
        *out = static_cast<IEnumPins*>(this);
        AddRef();
        return S_OK;
    }
    return queryInterface(iid, out);
}

HRESULT dvEnumPins::Next(ULONG n, IPin** pins, ULONG* fetched)
{
    if (!pins || !fetched)
        return E_POINTER;
    ULONG given = 0;
    for (; given < n && _position < _pins.size(); ++given, ++_position) {
        pins[given] = _pins[_position];
        pins[given]->AddRef();
    }
    *fetched = given;
    return given == n ? S_OK : S_FALSE;
}

HRESULT dvEnumPins::Skip(ULONG n)
{
    // The position may pass the end, and Next then gives no pins.
    _position += n;
    return S_OK;
}

HRESULT dvEnumPins::Reset()
{
    _position = 0;
    return S_OK;
}

HRESULT dvEnumPins::Clone(IEnumPins** copy)
{
    if (!copy)
        return E_POINTER;
    auto* clone = new (std::nothrow) dvEnumPins;
    if (!clone) {
        *copy = nullptr;
        return E_OUTOFMEMORY;
    }
    // setPin takes a fresh reference for the clone, so either enumerator can go first.
    for (IPin* pin : _pins)
        clone->setPin(pin);
    *copy = clone;
    return S_OK;
}

bool dvEnumPins::setPin(IUnknown* pin)
{
    if (!pin || _pins.size() >= capacity)
        return false;
    void* held = nullptr;
    // The reference that comes with the interface is the one the list keeps.
    if (pin->QueryInterface(IID_IPin, &held) != S_OK || !held)
        return false;
    _pins.push_back(static_cast<IPin*>(held));
    return true;
}

} // namespace vvideo
