// The kit's input pin.

#include "platform/dshow/kit/pins.h"

#include "platform/dshow/kit/pinQueries.h"

namespace platform::dshowkit {

// Takes the connection and the samples from the upstream output pin. ReceiveConnection checks and
// stores the connection, NotifyAllocator then brings the allocator, and Receive passes each sample
// on to the filter, on the caller's thread, unless the filter is stopped or the pin is flushing.
// Disconnecting ends in dropConnection, which gives the allocator back.
InputPin::InputPin(Filter& owner, std::u16string name) : Pin(owner, std::move(name), PINDIR_INPUT) {}

InputPin::~InputPin()
{
    if (allocator_)
        allocator_->Release();
}

HRESULT InputPin::QueryInterface(REFIID iid, void** object)
{
    if (object && iid == IID_IMemInputPin) {
        *object = static_cast<IMemInputPin*>(this);
        AddRef();
        return S_OK;
    }
    return Pin::QueryInterface(iid, object);
}

HRESULT InputPin::Connect(IPin*, const AM_MEDIA_TYPE*)
{
    return E_UNEXPECTED;
}

HRESULT InputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type)
{
    if (!connector || !type)
        return E_POINTER;
    if (connected())
        return VFW_E_ALREADY_CONNECTED;
    // directionOf answers PINDIR_INPUT when the connector cannot tell, so such a connector is
    // refused too.
    if (directionOf(connector) != PINDIR_OUTPUT)
        return VFW_E_INVALID_DIRECTION;
    if (owner().state() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (checkType(*type) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Stored before the hook runs, so pinConnected can already read the peer and the type.
    setConnection(connector, *type);
    owner().pinConnected(*this);
    return S_OK;
}

HRESULT InputPin::EndOfStream()
{
    if (owner().state() == State_Stopped || flushing_)
        return VFW_E_WRONG_STATE;
    owner().endOfStream(*this);
    return S_OK;
}

HRESULT InputPin::BeginFlush()
{
    flushing_ = true;
    return S_OK;
}

HRESULT InputPin::EndFlush()
{
    flushing_ = false;
    return S_OK;
}

HRESULT InputPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator)
        return E_POINTER;
    *allocator = nullptr;
    // OutputPin::setUpAllocator takes this answer as the cue to create a standard memory
    // allocator.
    return VFW_E_NO_ALLOCATOR;
}

HRESULT InputPin::NotifyAllocator(IMemAllocator* allocator, BOOL)
{
    if (allocator)
        allocator->AddRef();
    IMemAllocator* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        old = std::exchange(allocator_, allocator);
    }
    if (old)
        old->Release();
    return S_OK;
}

HRESULT InputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties)
{
    if (!properties)
        return E_POINTER;
    return E_NOTIMPL;
}

HRESULT InputPin::Receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    if (owner().state() == State_Stopped)
        return VFW_E_WRONG_STATE;
    // S_FALSE is a success code that tells the sender to stop, while a stopped filter answers with
    // an error.
    if (flushing_)
        return S_FALSE;
    return owner().receive(*this, sample);
}

HRESULT InputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed)
{
    if (processed)
        *processed = 0;
    if (!samples && count > 0)
        return E_POINTER;
    HRESULT hr = S_OK;
    // Stops at the first answer other than S_OK: when the second of three samples gets S_FALSE,
    // processed is 1 and the third is not tried.
    for (LONG i = 0; i < count && hr == S_OK; ++i) {
        hr = Receive(samples[i]);
        if (hr == S_OK && processed)
            ++*processed;
    }
    return hr;
}

HRESULT InputPin::ReceiveCanBlock()
{
    return S_OK;
}

HRESULT InputPin::checkType(const AM_MEDIA_TYPE& type)
{
    return owner().checkInputType(*this, type);
}

void InputPin::dropConnection()
{
    IMemAllocator* old = nullptr;
    {
        // lock_ is taken again here, so Pin::Disconnect must have let it go before the call.
        std::lock_guard<std::mutex> guard(lock_);
        old = std::exchange(allocator_, nullptr);
    }
    if (old)
        old->Release();
}

} // namespace platform::dshowkit
