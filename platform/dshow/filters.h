#pragma once

// Filters and pins: the parts of a filter graph. A filter owns pins; an output pin connects to
// an input pin of another filter and delivers samples to it (IMemInputPin). A filter knows its
// graph without a reference of its own, and each pin counts its references with its filter.

#include "platform/dshow/clock.h"
#include "platform/dshow/samples.h"

enum FILTER_STATE : int32_t {
    State_Stopped = 0,
    State_Paused = 1,
    State_Running = 2,
};

enum PIN_DIRECTION : int32_t {
    PINDIR_INPUT = 0,
    PINDIR_OUTPUT = 1,
};

constexpr int MAX_FILTER_NAME = 128;
constexpr int MAX_PIN_NAME = 128;

struct IFilterGraph;
struct IBaseFilter;
struct IPin;
struct IEnumPins;
struct IEnumMediaTypes;

struct FILTER_INFO {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph; // one reference for the caller when not null
};

struct PIN_INFO {
    IBaseFilter* pFilter; // one reference for the caller when not null
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
};

struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) = 0;

protected:
    ~IPersist() = default;
};
PLATFORM_INTERFACE_ID(IPersist)

// Running, pausing and stopping, and the reference clock. `start` of Run is the clock time of
// stream time 0.
struct IMediaFilter : IPersist {
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    virtual HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) = 0;
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;

protected:
    ~IMediaFilter() = default;
};
PLATFORM_INTERFACE_ID(IMediaFilter)

struct IBaseFilter : IMediaFilter {
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    // The pin whose identifier (QueryId) is `id`.
    virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
    // The graph tells the filter its name when it adds it, and null for both when it removes it.
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
    virtual HRESULT QueryVendorInfo(LPWSTR* vendor) = 0;

protected:
    ~IBaseFilter() = default;
};
PLATFORM_INTERFACE_ID(IBaseFilter)

struct IPin : IUnknown {
    // Called on an output pin: connects to `receiver`, with `type` when given.
    virtual HRESULT Connect(IPin* receiver, const AM_MEDIA_TYPE* type) = 0;
    // Called on an input pin by the output pin that connects to it.
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) = 0;
    // This side of the connection only; S_FALSE when unconnected.
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** peer) = 0;
    // A copy with its own format block, freed by the caller.
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    // Allocated with CoTaskMemAlloc.
    virtual HRESULT QueryId(LPWSTR* id) = 0;
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
    virtual HRESULT QueryInternalConnections(IPin** pins, ULONG* count) = 0;
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;

protected:
    ~IPin() = default;
};
PLATFORM_INTERFACE_ID(IPin)

struct IEnumPins : IUnknown {
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** copy) = 0;

protected:
    ~IEnumPins() = default;
};
PLATFORM_INTERFACE_ID(IEnumPins)

struct IEnumMediaTypes : IUnknown {
    // Each type and its format block allocated with CoTaskMemAlloc, freed by the caller.
    virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** copy) = 0;

protected:
    ~IEnumMediaTypes() = default;
};
PLATFORM_INTERFACE_ID(IEnumMediaTypes)

// The sample input of an input pin.
struct IMemInputPin : IUnknown {
    virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
    // The allocator whose samples will arrive (may be null).
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) = 0;
    // The caller keeps its reference to the sample; the receiver adds one to keep it.
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    virtual HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) = 0;
    virtual HRESULT ReceiveCanBlock() = 0;

protected:
    ~IMemInputPin() = default;
};
PLATFORM_INTERFACE_ID(IMemInputPin)

// Property sets of pins. Only the pin category is known here: property AMPROPERTY_PIN_CATEGORY
// of AMPROPSETID_Pin, a GUID.
struct IKsPropertySet : IUnknown {
    virtual HRESULT Set(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD dataSize) = 0;
    virtual HRESULT Get(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD dataSize,
                        DWORD* returned) = 0;
    virtual HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) = 0;

protected:
    ~IKsPropertySet() = default;
};
PLATFORM_INTERFACE_ID(IKsPropertySet)

constexpr DWORD AMPROPERTY_PIN_CATEGORY = 0;
constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;
constexpr DWORD KSPROPERTY_SUPPORT_SET = 2;

extern PLATFORM_API const GUID AMPROPSETID_Pin;
// Pin categories: a capture device's stream to record, and its stream to watch.
extern PLATFORM_API const GUID PIN_CATEGORY_CAPTURE;
extern PLATFORM_API const GUID PIN_CATEGORY_PREVIEW;
