/*
 * Takes a DV stream from an upstream DirectShow pin and hands it to a registered dvSink. Questions
 * about a format pass through _accepts to the sink, samples go to its receive, and it is told of
 * connections, allocators and the stream's end. Without a sink any format is accepted and samples
 * are dropped, still with S_OK. The pin holds a reference to its peer and to the allocator until
 * Disconnect or its own end. The register methods and ReceiveMultiple share the pin's own
 * semaphore.
 */
#include "fenrow/dv/dvInputPin.h"

#include "fenrow/dv/dvEnumMediaTypes.h"
#include "fenrow/dv/dvSink.h"
#include "fenrow/dv/internal/pinQueries.h"
#include "fenrow/dv/internal/semaphoreGuard.h"

namespace vvideo {

// The filter is stored without taking a reference here; AddRef and Release pass each count on to
// it instead. The enumerator is the pin's own and is released in the destructor.
dvInputPin::dvInputPin(IBaseFilter* filter, const char16_t* name, int) : _filter(filter), _types(new dvEnumMediaTypes)
{
    internal::copyPinName(_name, name);
}

dvInputPin::~dvInputPin()
{
    if (_connected)
        _connected->Release();
    if (_allocator)
        _allocator->Release();
    _types->Release();
}

HRESULT dvInputPin::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // The two interfaces are separate bases with different pointers, hence the casts. IUnknown is
    // answered through IPin, so the object has a single identity.
    if (iid == IID_IMemInputPin) {
        *out = static_cast<IMemInputPin*>(this);
    } else if (iid == IID_IPin || iid == IID_IUnknown) {
        *out = static_cast<IPin*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// Every reference to the pin is one to the filter too, so the filter stays alive while someone
// holds only its pin.
ULONG dvInputPin::AddRef()
{
    if (_filter)
        _filter->AddRef();
    return dvObj<IPin>::AddRef();
}

ULONG dvInputPin::Release()
{
    // The filter may go with its reference; nothing of the pin is touched after its own.
    IBaseFilter* filter = _filter;
    const ULONG count = dvObj<IPin>::Release();
    if (filter)
        filter->Release();
    return count;
}

bool dvInputPin::_accepts(const AM_MEDIA_TYPE* type)
{
    // The sink gets a copy, so whatever it does to the type does not reach the caller's.
    dvMediaType copy(type);
    dvSink* sink = _sink;
    return !sink || sink->acceptFormat(this, copy);
}

HRESULT dvInputPin::Connect(IPin* pin, const AM_MEDIA_TYPE* type)
{
    if (_connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!pin)
        return E_POINTER;
    _type = type;
    pin->AddRef();
    _connected = pin;
    if (dvSink* sink = _sink)
        sink->notifyConnect(this);
    return S_OK;
}

// The upstream output pin calls this when it connects. The checks come before any change, so a
// refused connection leaves the pin as it was.
HRESULT dvInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type)
{
    if (_connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!connector)
        return E_POINTER;
    if (!_accepts(type))
        return VFW_E_TYPE_NOT_ACCEPTED;
    _type = type;
    connector->AddRef();
    _connected = connector;
    // Told last, when type and peer are already set, so the sink can query the pin from inside the
    // call.
    if (dvSink* sink = _sink)
        sink->notifyConnect(this);
    return S_OK;
}

HRESULT dvInputPin::Disconnect()
{
    if (!_connected)
        return S_FALSE;
    _connected->Release();
    _connected = nullptr;
    // The allocator was agreed with this peer, so it goes with the connection.
    if (_allocator) {
        _allocator->Release();
        _allocator = nullptr;
    }
    return S_OK;
}

HRESULT dvInputPin::ConnectedTo(IPin** pin)
{
    return internal::connectedTo(_connected, pin);
}

HRESULT dvInputPin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    return internal::connectionType(_type, type);
}

HRESULT dvInputPin::QueryPinInfo(PIN_INFO* info)
{
    return internal::pinInfo(_filter, PINDIR_INPUT, _name, info);
}

HRESULT dvInputPin::QueryDirection(PIN_DIRECTION* direction)
{
    return internal::pinDirection(PINDIR_INPUT, direction);
}

HRESULT dvInputPin::QueryId(LPWSTR* id)
{
    return internal::pinId(_name, id);
}

HRESULT dvInputPin::QueryAccept(const AM_MEDIA_TYPE* type)
{
    return _accepts(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT dvInputPin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (!types)
        return E_POINTER;
    // Callers share the pin's one enumerator, each with a reference of its own to release.
    _types->AddRef();
    *types = _types;
    return S_OK;
}

// A count of 0 with S_OK says that this input leads to no output pin of the filter.
HRESULT dvInputPin::QueryInternalConnections(IPin**, ULONG* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT dvInputPin::EndOfStream()
{
    if (dvSink* sink = _sink)
        sink->notifyComplete(this);
    return S_OK;
}

// The pin queues no samples: each goes to the sink within its own call, so a flush has nothing to
// drop here.
HRESULT dvInputPin::BeginFlush()
{
    return S_OK;
}

HRESULT dvInputPin::EndFlush()
{
    return S_OK;
}

HRESULT dvInputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double)
{
    return S_OK;
}

// The pin never makes an allocator. Until NotifyAllocator brings one, the answer is null and
// VFW_E_NO_ALLOCATOR, and the output pin has to supply its own.
HRESULT dvInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator)
        return E_POINTER;
    *allocator = _allocator;
    if (!_allocator)
        return VFW_E_NO_ALLOCATOR;
    _allocator->AddRef();
    return S_OK;
}

HRESULT dvInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL)
{
    // The new one is referenced before the old one is released: if both are the same object with a
    // count of 1, it goes to 2 and back instead of being destroyed in between.
    if (allocator)
        allocator->AddRef();
    if (_allocator)
        _allocator->Release();
    _allocator = allocator;
    if (dvSink* sink = _sink)
        sink->notifyAllocator(this);
    return S_OK;
}

HRESULT dvInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties)
{
    if (!properties)
        return E_POINTER;
    if (_allocator)
        _allocator->GetProperties(properties);
    return S_OK;
}

HRESULT dvInputPin::Receive(IMediaSample* sample)
{
    // The sink's answer is not passed upstream, so a refused sample does not stop the stream.
    if (dvSink* sink = _sink)
        sink->receive(this, sample);
    return S_OK;
}

HRESULT dvInputPin::ReceiveMultiple(IMediaSample** samples, LONG n, LONG* processed)
{
    if (processed)
        *processed = 0;
    LONG taken = 0;
    {
        // Held for the whole batch, so registering or unregistering a sink waits until the batch
        // is through.
        internal::semaphoreGuard guard(*this);
        dvSink* sink = _sink;
        // A refused sample does not end the loop, it is just not counted: three samples with one
        // refused give 2. No sink or a null array gives 0.
        for (LONG i = 0; sink && samples && i < n; ++i)
            if (sink->receive(this, samples[i]))
                ++taken;
    }
    if (processed)
        *processed = taken;
    return S_OK;
}

HRESULT dvInputPin::ReceiveCanBlock()
{
    // S_FALSE tells the upstream pin that Receive does not block.
    return S_FALSE;
}

// The sink is borrowed: the pin never deletes it, so its owner must unregister it before it goes.
void dvInputPin::registerSink(dvSink* sink)
{
    internal::semaphoreGuard guard(*this);
    _sink = sink;
}

void dvInputPin::unregisterSink()
{
    internal::semaphoreGuard guard(*this);
    _sink = nullptr;
}

// The type goes to the enumerator that EnumMediaTypes hands out, where a connecting pin finds it.
void dvInputPin::addType(dvMediaType& type)
{
    _types->setType(type);
}

} // namespace vvideo
