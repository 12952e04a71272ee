#pragma once

#include "fenrow/dv/dvMediaType.h"
#include "fenrow/dv/dvObj.h"
#include "platform/dshow/filters.h"

namespace vvideo {

// The output pin of the DV library's sources and of the capture sink's preview. It negotiates
// with one type: a proposed one, else its own, and delivers samples to the peer's sample input.
class dvOutputPin : public dvObj<IPin> {
public:
    // `filter` is borrowed: the filter owns the pin.
    dvOutputPin(IBaseFilter* filter, const char16_t* name);

    HRESULT QueryInterface(REFIID iid, void** out) override;

    // IPin.
    // The peer's ReceiveConnection with the proposed type, else with the pin's own; a peer that
    // refuses both leaves the pin unconnected and its answer is the result. Then the peer's
    // sample input hears of the allocator set with setMem.
    HRESULT Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT QueryId(LPWSTR* id) override;
    // Any type.
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // The type the pin proposes, and a second one its owner keeps beside it.
    void setType(const AM_MEDIA_TYPE* type) { _type = type; }
    void setType2(const AM_MEDIA_TYPE* type) { _type2 = type; }
    dvMediaType& type() { return _type; }
    dvMediaType& type2() { return _type2; }
    // `filter` is borrowed.
    void setFilter(IBaseFilter* filter) { _filter = filter; }
    // The allocator announced to the peer at connection; null clears it.
    void setMem(IMemAllocator* allocator);
    // Runs the owning filter from stream time 0.
    HRESULT Run();
    // One sample to the peer; false without a peer or when it refuses. The caller keeps its
    // reference to the sample.
    bool sendSample(IMediaSample* sample);
    void sendSamples(IMediaSample** samples, long n);

protected:
    ~dvOutputPin() override;

private:
    void _release();

    IBaseFilter* _filter;
    dvMediaType _type;
    dvMediaType _type2;
    IPin* _connected = nullptr;
    IMemInputPin* _input = nullptr;
    char16_t _name[128] = {};
    IMemAllocator* _allocator = nullptr;
};

} // namespace vvideo
