#pragma once

// A peer pin whose answers the test chooses, for the negotiation of the library's output pin:
// which types its ReceiveConnection takes, what QueryAccept says, and whether it has a sample
// input. It records what it was offered.

#include "platform/dshow/filters.h"

#include <atomic>
#include <vector>

namespace dvtest {

class scriptedPin : public IPin, public IMemInputPin {
public:
    struct script {
        std::vector<GUID> acceptedSubtypes; // ReceiveConnection takes these
        HRESULT refusal = VFW_E_TYPE_NOT_ACCEPTED;
        HRESULT queryAccept = VFW_E_TYPE_NOT_ACCEPTED;
        bool sampleInput = true;
        HRESULT receive = S_OK; // the answer of Receive
    };

    // One reference for the caller.
    static scriptedPin* create(const script& s) { return new scriptedPin(s); }

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++_refs; }
    ULONG Release() override;

    HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
    HRESULT QueryDirection(PIN_DIRECTION* d) override;
    HRESULT QueryId(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT QueryAccept(const AM_MEDIA_TYPE*) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    HRESULT QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }
    HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    HRESULT GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT ReceiveMultiple(IMediaSample** samples, LONG n, LONG* processed) override;
    HRESULT ReceiveCanBlock() override { return S_FALSE; }

    // The subtypes ReceiveConnection was offered, in order.
    std::vector<GUID> offered;
    int queryAccepts = 0;
    int notifications = 0;
    IMemAllocator* allocator = nullptr; // announced; not held
    std::atomic<int> samples{0};
    IPin* connector = nullptr; // held while connected
    ULONG references() const { return _refs; }

private:
    explicit scriptedPin(const script& s) : _script(s) {}
    virtual ~scriptedPin();

    script _script;
    std::atomic<ULONG> _refs{1};
};

} // namespace dvtest
