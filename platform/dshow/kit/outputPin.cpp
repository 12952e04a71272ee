// The kit's output pin.

#include "platform/dshow/kit/pins.h"

#include "platform/com/classes.h"
#include "platform/dshow/kit/pinQueries.h"

namespace platform::dshowkit {

namespace {

// A type with a GUID_NULL major type, subtype or format type names only what it sets.
bool isPartial(const AM_MEDIA_TYPE& type)
{
    return type.majortype == GUID_NULL || type.subtype == GUID_NULL || type.formattype == GUID_NULL;
}

// Whether `type` has what the partial `wanted` names.
bool fits(const AM_MEDIA_TYPE& wanted, const AM_MEDIA_TYPE& type)
{
    // A null major type matches anything here, unlike in MediaType::covers. A request for video
    // with null subtype and format type fits any video type.
    return (wanted.majortype == GUID_NULL || wanted.majortype == type.majortype) &&
           (wanted.subtype == GUID_NULL || wanted.subtype == type.subtype) &&
           (wanted.formattype == GUID_NULL || wanted.formattype == type.formattype);
}

// The types the pin enumerates.
std::vector<MediaType> typesOf(IPin* pin)
{
    std::vector<MediaType> out;
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.out())) || !types)
        return out;
    // The limit ends the loop even if the enumerator never runs out.
    for (int i = 0; i < 256; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &type, &fetched) != S_OK || fetched != 1 || !type)
            break;
        out.emplace_back(*type);
        deleteMediaType(type);
    }
    return out;
}

} // namespace

OutputPin::OutputPin(Filter& owner, std::u16string name) : Pin(owner, std::move(name), PINDIR_OUTPUT) {}

OutputPin::~OutputPin()
{
    if (input_)
        input_->Release();
    if (allocator_) {
        allocator_->Decommit();
        allocator_->Release();
    }
}

HRESULT OutputPin::Connect(IPin* receiver, const AM_MEDIA_TYPE* type)
{
    if (!receiver)
        return E_POINTER;
    if (connected())
        return VFW_E_ALREADY_CONNECTED;
    if (directionOf(receiver) != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    if (owner().state() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // A complete type gets one attempt, and its own error goes back to the caller. A missing or
    // partial type starts a search instead.
    if (type && !isPartial(*type))
        return tryConnect(receiver, *type);
    // This pin's types come before the receiver's, so its order of preference wins: with A and B
    // here and C there, the attempts run A, B, C.
    std::vector<MediaType> candidates = types();
    for (MediaType& t : typesOf(receiver))
        candidates.push_back(std::move(t));
    for (const MediaType& candidate : candidates) {
        if (type && !fits(*type, candidate.get()))
            continue;
        // A failed attempt leaves this pin unconnected, so the next candidate starts afresh.
        if (SUCCEEDED(tryConnect(receiver, candidate.get())))
            return S_OK;
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT OutputPin::tryConnect(IPin* receiver, const AM_MEDIA_TYPE& type)
{
    if (checkType(type) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = receiver->ReceiveConnection(this, &type);
    if (FAILED(hr))
        return hr;
    // The type must be stored first, as setUpAllocator reads the sample size from it.
    setConnection(receiver, type);
    hr = setUpAllocator(receiver);
    if (FAILED(hr)) {
        // The receiver already recorded this pin, and Disconnect clears one side only, so both
        // ends are undone.
        receiver->Disconnect();
        Disconnect();
        return hr;
    }
    owner().pinConnected(*this);
    return S_OK;
}

HRESULT OutputPin::setUpAllocator(IPin* receiver)
{
    auto input = ComPtr<IMemInputPin>::query(receiver);
    if (!input)
        return E_NOINTERFACE;
    ComPtr<IMemAllocator> allocator;
    // The receiver's allocator is preferred; the kit's own input pin has none, so between two kit
    // pins the standard one is created.
    if (FAILED(input->GetAllocator(allocator.out())) || !allocator) {
        HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                      allocator.outVoid());
        if (FAILED(hr))
            return hr;
    }
    LONG size = 0;
    LONG count = 0;
    {
        // Copied out in a short scope, because connectionType locks lock_ itself.
        std::lock_guard<std::mutex> guard(lock_);
        size = bufferSize_;
        count = buffers_;
    }
    // The size set with setBuffers wins, then the type's sample size, then 4096: with 0 set and a
    // sample size of 921,600, buffers of 921,600 bytes are asked for.
    if (size <= 0)
        size = static_cast<LONG>(connectionType().get().lSampleSize);
    if (size <= 0)
        size = 4096;
    ALLOCATOR_PROPERTIES wanted{count, size, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr))
        return hr;
    hr = input->NotifyAllocator(allocator.get(), FALSE);
    if (FAILED(hr))
        return hr;
    std::lock_guard<std::mutex> guard(lock_);
    // From here the members own both references, and dropConnection or the destructor releases
    // them. On the earlier returns the smart pointers do.
    input_ = input.detach();
    allocator_ = allocator.detach();
    return S_OK;
}

HRESULT OutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*)
{
    return E_UNEXPECTED;
}

HRESULT OutputPin::checkType(const AM_MEDIA_TYPE& type)
{
    return owner().checkOutputType(*this, type);
}

void OutputPin::setBuffers(LONG count, LONG size)
{
    std::lock_guard<std::mutex> guard(lock_);
    buffers_ = count;
    bufferSize_ = size;
}

void OutputPin::active()
{
    ComPtr<IMemAllocator> allocator;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The extra reference keeps the allocator alive if a Disconnect on another thread drops it
        // before Commit.
        allocator = ComPtr<IMemAllocator>::ref(allocator_);
    }
    if (allocator)
        allocator->Commit();
}

void OutputPin::inactive()
{
    ComPtr<IMemAllocator> allocator;
    {
        std::lock_guard<std::mutex> guard(lock_);
        allocator = ComPtr<IMemAllocator>::ref(allocator_);
    }
    if (allocator)
        allocator->Decommit();
}

HRESULT OutputPin::getBuffer(IMediaSample** sample, DWORD flags)
{
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    ComPtr<IMemAllocator> allocator;
    {
        std::lock_guard<std::mutex> guard(lock_);
        allocator = ComPtr<IMemAllocator>::ref(allocator_);
    }
    if (!allocator)
        return VFW_E_NOT_CONNECTED;
    // GetBuffer can block until a buffer is free. Holding lock_ here would keep inactive from
    // reaching Decommit, the call that wakes this thread.
    return allocator->GetBuffer(sample, nullptr, nullptr, flags);
}

HRESULT OutputPin::deliver(IMediaSample* sample)
{
    ComPtr<IMemInputPin> input;
    {
        std::lock_guard<std::mutex> guard(lock_);
        input = ComPtr<IMemInputPin>::ref(input_);
    }
    if (!input)
        return VFW_E_NOT_CONNECTED;
    // The receiver's answer goes back unchanged, so the caller must look for S_FALSE as well as
    // errors.
    return input->Receive(sample);
}

HRESULT OutputPin::deliverEndOfStream()
{
    ComPtr<IPin> receiver = peer();
    if (!receiver)
        return VFW_E_NOT_CONNECTED;
    return receiver->EndOfStream();
}

void OutputPin::dropConnection()
{
    IMemInputPin* input = nullptr;
    IMemAllocator* allocator = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        input = std::exchange(input_, nullptr);
        allocator = std::exchange(allocator_, nullptr);
    }
    if (input)
        input->Release();
    if (allocator) {
        // The receiver may still hold the allocator, so it is decommitted and not just released.
        allocator->Decommit();
        allocator->Release();
    }
}

} // namespace platform::dshowkit
