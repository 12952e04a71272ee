#pragma once

// The filter graph manager (CLSID_FilterGraph) and the capture graph builder.
//
// A graph holds its filters in the order they were added, each with one reference and a name
// unique in the graph. Building is synchronous, so there is nothing to abort. Render connects an
// output pin only to filters already in the graph: it tries the unconnected input pins of the
// graph's filters in graph order and goes on through each filter it reached; pins that nothing
// accepts stay unconnected. It never adds a filter.
//
// State changes reach the filters downstream first, so a filter never delivers into one that is
// not ready. A graph never given a clock takes the system clock at its first pause or run and
// hands it to every filter; SetSyncSource(null) means no clock. The graph's last Release stops
// it, waits for its filters' streaming threads and then disconnects and releases its filters.
//
// Events: a filter raises an event through the graph's IMediaEventSink (queried at
// JoinFilterGraph and used without a reference of its own: the graph outlives its filters'
// threads). EC_COMPLETE reaches the program once every renderer (a filter with a connected
// input pin and no connected output pin) has reported the end of its stream.

#include "platform/dshow/filters.h"

using OAFilterState = LONG;
using OAHWND = LONG_PTR;
constexpr LONG OATRUE = -1;
constexpr LONG OAFALSE = 0;

struct IEnumFilters : IUnknown {
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFilters** copy) = 0;

protected:
    ~IEnumFilters() = default;
};
PLATFORM_INTERFACE_ID(IEnumFilters)

struct IFilterGraph : IUnknown {
    // A name already in the graph gets " 0001" (or the next free number) appended and the
    // answer is VFW_S_DUPLICATE_NAME; null means "Filter".
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    // Disconnects the filter's pins (both sides) and releases it; only while stopped.
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    // The filters in the order they were added.
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    // The name compared exactly; VFW_E_NOT_FOUND.
    virtual HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
    // The output pin's Connect, its answer unchanged; only while stopped, both pins in the graph.
    virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) = 0;
    // That pin's side of its connection; only while stopped.
    virtual HRESULT Disconnect(IPin* pin) = 0;

protected:
    ~IFilterGraph() = default;
};
PLATFORM_INTERFACE_ID(IFilterGraph)

struct IGraphBuilder : IFilterGraph {
    // S_OK when everything downstream of the pin got connected, VFW_S_PARTIAL_RENDER when
    // some pin on the way found no acceptor, VFW_E_CANNOT_RENDER when the pin itself found none.
    virtual HRESULT Render(IPin* out) = 0;
    // A source filter for the file, added under `name` (the file name when null).
    // VFW_E_UNSUPPORTED_STREAM for a file no source filter here reads; 0x80070002 (file not
    // found) for a file that cannot be opened.
    virtual HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) = 0;
    virtual HRESULT Abort() = 0;

protected:
    ~IGraphBuilder() = default;
};
PLATFORM_INTERFACE_ID(IGraphBuilder)

struct IMediaControl : IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG milliseconds, OAFilterState* state) = 0;
    // Pauses, then stops.
    virtual HRESULT StopWhenReady() = 0;

protected:
    ~IMediaControl() = default;
};
PLATFORM_INTERFACE_ID(IMediaControl)

// Positions in the time format set (media time, 100-ns units, is the only one here). The
// graph asks the filters that expose IMediaSeeking; with none, the current position is the
// time the graph has run since it left the stopped state, and the duration and the positions
// answer E_NOTIMPL.
struct IMediaSeeking : IUnknown {
    virtual HRESULT SetTimeFormat(const GUID* format) = 0;
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* position) = 0;
    // Flags AM_SEEKING_*; a position is ignored with AM_SEEKING_NoPositioning.
    virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
    virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;

protected:
    ~IMediaSeeking() = default;
};
PLATFORM_INTERFACE_ID(IMediaSeeking)

constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;
constexpr DWORD AM_SEEKING_RelativePositioning = 0x2;
constexpr DWORD AM_SEEKING_PositioningBitsMask = 0x3;

extern PLATFORM_API const GUID TIME_FORMAT_MEDIA_TIME;

// Positions in seconds. The graph asks the filters that expose IMediaPosition, else its own
// seeking.
struct IMediaPosition : IUnknown {
    virtual HRESULT get_Duration(REFTIME* duration) = 0;
    virtual HRESULT get_CurrentPosition(REFTIME* position) = 0;

protected:
    ~IMediaPosition() = default;
};
PLATFORM_INTERFACE_ID(IMediaPosition)

// The graph's event queue.
struct IMediaEventEx : IUnknown {
    // The next event within `milliseconds` (-1: no limit); E_ABORT when none came.
    virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) = 0;
    // Waits until the stream completed or was aborted (EC_COMPLETE, EC_ERRORABORT, EC_USERABORT
    // in `code`); E_ABORT at the time limit, VFW_E_WRONG_STATE while the graph is stopped.
    virtual HRESULT WaitForCompletion(LONG milliseconds, LONG* code) = 0;
    virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
    // Posts `message` (wParam 0, lParam `instance`) to the window for every event queued from
    // now on; a null window stops it.
    virtual HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instance) = 0;

protected:
    ~IMediaEventEx() = default;
};
PLATFORM_INTERFACE_ID(IMediaEventEx)

// How filters raise events.
struct IMediaEventSink : IUnknown {
    virtual HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;

protected:
    ~IMediaEventSink() = default;
};
PLATFORM_INTERFACE_ID(IMediaEventSink)

// Event codes. A renderer reports EC_COMPLETE with S_OK and itself (IBaseFilter*) as parameters.
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;

extern PLATFORM_API const CLSID CLSID_FilterGraph;

// Connects a capture device's pins. RenderStream finds an unconnected output pin of `source`
// (a filter or a pin) of the category and offering the major type, where they are given, and
// connects it by the graph's rule: through `intermediate` when given, into `sink` when given
// (leaving nothing connected when the sink cannot be reached), else as Render does.
struct ICaptureGraphBuilder2 : IUnknown {
    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                                 IBaseFilter* sink) = 0;

protected:
    ~ICaptureGraphBuilder2() = default;
};
PLATFORM_INTERFACE_ID(ICaptureGraphBuilder2)

extern PLATFORM_API const CLSID CLSID_CaptureGraphBuilder2;
