/*
 * Connects a source to a downstream pin and passes samples straight through to it, queueing none.
 * Connect offers the types and then looks up the peer's sample input; sendSample and sendSamples
 * use that input until Disconnect. The pin holds one reference each to the peer, its sample input
 * and the allocator, while the filter is only borrowed. No lock guards these pointers here, so
 * callers must not disconnect while samples are being sent.
 */
#include "fenrow/dv/dvOutputPin.h"

#include "fenrow/dv/internal/pinQueries.h"

namespace vvideo {

dvOutputPin::dvOutputPin(IBaseFilter* filter, const char16_t* name) : _filter(filter)
{
    internal::copyPinName(_name, name);
}

dvOutputPin::~dvOutputPin()
{
    _release();
    // Kept apart from _release, which Disconnect also calls: the allocator outlasts a connection
    // and is announced again at the next Connect.
    if (_allocator)
        _allocator->Release();
}

void dvOutputPin::_release()
{
    if (_input)
        _input->Release();
    if (_connected)
        _connected->Release();
    // Nulled so that a later call releases nothing twice and Connect sees the pin as free.
    _input = nullptr;
    _connected = nullptr;
}

HRESULT dvOutputPin::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IPin || iid == IID_IUnknown) {
        *out = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// A peer that refused the connection never agreed to take samples: the pin stays unconnected,
// whatever the peer's QueryAccept would say.
HRESULT dvOutputPin::Connect(IPin* receiver, const AM_MEDIA_TYPE* type)
{
    if (_connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!receiver)
        return E_POINTER;
    // E_FAIL stands in for a missing proposal, so the pin's own type is tried next.
    HRESULT hr = type ? receiver->ReceiveConnection(this, type) : E_FAIL;
    if (FAILED(hr)) {
        hr = receiver->ReceiveConnection(this, &_type);
        if (FAILED(hr))
            return hr;
    }
    receiver->AddRef();
    _connected = receiver;
    void* input = nullptr;
    // A peer without a sample input still counts as connected, but sendSample then returns false.
    if (receiver->QueryInterface(IID_IMemInputPin, &input) != S_OK || !input)
        return S_OK;
    _input = static_cast<IMemInputPin*>(input);
    // The one place that announces the allocator: setMem has to come before Connect to have an
    // effect on this connection.
    _input->NotifyAllocator(_allocator, FALSE);
    return S_OK;
}

HRESULT dvOutputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type)
{
    if (_connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!connector)
        return E_POINTER;
    // Replaces the type the pin proposes from now on; a null type empties it.
    _type = type;
    connector->AddRef();
    _connected = connector;
    void* input = nullptr;
    if (connector->QueryInterface(IID_IMemInputPin, &input) == S_OK)
        _input = static_cast<IMemInputPin*>(input);
    return S_OK;
}

HRESULT dvOutputPin::Disconnect()
{
    if (!_connected)
        return S_FALSE;
    _release();
    return S_OK;
}

HRESULT dvOutputPin::ConnectedTo(IPin** pin)
{
    return internal::connectedTo(_connected, pin);
}

HRESULT dvOutputPin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    return internal::connectionType(_type, type);
}

HRESULT dvOutputPin::QueryPinInfo(PIN_INFO* info)
{
    return internal::pinInfo(_filter, PINDIR_OUTPUT, _name, info);
}

HRESULT dvOutputPin::QueryDirection(PIN_DIRECTION* direction)
{
    return internal::pinDirection(PINDIR_OUTPUT, direction);
}

HRESULT dvOutputPin::QueryId(LPWSTR* id)
{
    return internal::pinId(_name, id);
}

HRESULT dvOutputPin::QueryAccept(const AM_MEDIA_TYPE*)
{
    return S_OK;
}

HRESULT dvOutputPin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (types)
        *types = nullptr;
    return E_NOTIMPL;
}

HRESULT dvOutputPin::QueryInternalConnections(IPin**, ULONG*)
{
    return E_NOTIMPL;
}

HRESULT dvOutputPin::EndOfStream()
{
    return S_OK;
}

HRESULT dvOutputPin::BeginFlush()
{
    return S_OK;
}

HRESULT dvOutputPin::EndFlush()
{
    return S_OK;
}

HRESULT dvOutputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double)
{
    return S_OK;
}

void dvOutputPin::setMem(IMemAllocator* allocator)
{
    // The old reference goes before the new allocator is queried, so a caller passing the same
    // allocator again must hold a reference of its own. The query supplies the reference the pin
    // keeps.
    if (_allocator)
        _allocator->Release();
    _allocator = nullptr;
    void* held = nullptr;
    if (allocator && allocator->QueryInterface(IID_IMemAllocator, &held) == S_OK)
        _allocator = static_cast<IMemAllocator*>(held);
}

HRESULT dvOutputPin::Run()
{
    return _filter ? _filter->Run(0) : E_POINTER;
}

bool dvOutputPin::sendSample(IMediaSample* sample)
{
    // Any success code counts as delivered, S_FALSE (1) included; failures are negative.
    return _input && _input->Receive(sample) >= 0;
}

void dvOutputPin::sendSamples(IMediaSample** samples, long n)
{
    if (!_input)
        return;
    // ReceiveMultiple reports here how many samples were taken; the number is not passed on to the
    // caller.
    LONG processed = 0;
    _input->ReceiveMultiple(samples, static_cast<LONG>(n), &processed);
}

} // namespace vvideo
