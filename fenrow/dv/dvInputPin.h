#pragma once

#include "fenrow/dv/dvMediaType.h"
#include "fenrow/dv/dvObj.h"
#include "framework/core/semaphore.h"
#include "platform/dshow/filters.h"

#include <atomic>

namespace vvideo {

class dvEnumMediaTypes;
class dvSink;

// The input pin of the DV library's filters: it takes a connection when its sink accepts the
// type, and hands the samples that arrive to the sink. The pin counts its references with its
// filter, so a pin held by the graph keeps the filter alive. The pin's lock (its semaphore)
// guards the sink while several samples are handed over.
class dvInputPin : public dvObj<IPin>, public IMemInputPin, public vcore::semaphore {
public:
    // `filter` is borrowed: the filter owns the pin. The integer is not used.
    dvInputPin(IBaseFilter* filter, const char16_t* name, int);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IPin.
    // Takes the connection without asking the sink.
    HRESULT Connect(IPin* pin, const AM_MEDIA_TYPE* type) override;
    // Takes the connection when the sink accepts the type.
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    // The type of the connection, or of the last one; empty before any.
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT QueryId(LPWSTR* id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
    // The pin's one enumerator: its position is shared by every caller and not reset.
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IMemInputPin.
    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    // S_OK whatever the sink answers.
    HRESULT Receive(IMediaSample* sample) override;
    // Hands each sample to the sink under the pin's lock; counts those it took.
    HRESULT ReceiveMultiple(IMediaSample** samples, LONG n, LONG* processed) override;
    HRESULT ReceiveCanBlock() override;

    // `sink` is borrowed; the owner unregisters it before it goes, and only while no samples
    // arrive.
    void registerSink(dvSink* sink);
    void unregisterSink();
    dvMediaType& type() { return _type; }
    // Appends a type to those the pin proposes; nothing when 16 are held.
    void addType(dvMediaType& type);

protected:
    ~dvInputPin() override;

private:
    bool _accepts(const AM_MEDIA_TYPE* type);

    IBaseFilter* _filter;
    dvMediaType _type;
    IPin* _connected = nullptr;
    char16_t _name[128] = {};
    IMemAllocator* _allocator = nullptr;
    std::atomic<dvSink*> _sink{nullptr};
    dvEnumMediaTypes* _types;
};

} // namespace vvideo
