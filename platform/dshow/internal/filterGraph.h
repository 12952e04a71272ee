#pragma once

// The filter graph manager: one object with the graph's building, control, seeking and event
// interfaces (platform/dshow/graph.h tells its rules).

#include "platform/dshow/graph.h"
#include "platform/dshow/kit/comPtr.h"
#include "platform/internal/comObject.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace platform::dshow {

class FilterGraph final : public IGraphBuilder,
                          public IMediaFilter,
                          public IMediaControl,
                          public IMediaSeeking,
                          public IMediaPosition,
                          public IMediaEventEx,
                          public IMediaEventSink {
public:
    FilterGraph();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Building (filterGraph_build.cpp).
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    HRESULT RemoveFilter(IBaseFilter* filter) override;
    HRESULT EnumFilters(IEnumFilters** filters) override;
    HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
    HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect(IPin* pin) override;
    HRESULT Render(IPin* out) override;
    HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) override;
    HRESULT Abort() override;

    // Control (filterGraph_state.cpp). Stop and Pause serve IMediaFilter and IMediaControl.
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;
    HRESULT Run() override;
    HRESULT GetState(LONG milliseconds, OAFilterState* state) override;
    HRESULT StopWhenReady() override;

    // Positions (filterGraph_seeking.cpp).
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetCurrentPosition(LONGLONG* position) override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT get_Duration(REFTIME* duration) override;
    HRESULT get_CurrentPosition(REFTIME* position) override;

    // Events (filterGraph_events.cpp).
    HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) override;
    HRESULT WaitForCompletion(LONG milliseconds, LONG* code) override;
    HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) override;
    HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instance) override;
    HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

private:
    using Steady = std::chrono::steady_clock;

    struct Member {
        IBaseFilter* filter; // one reference
        std::u16string name;
    };
    struct Event {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };

    ~FilterGraph();

    IFilterGraph* self() { return static_cast<IGraphBuilder*>(this); }

    // Under lock_.
    bool contains(IBaseFilter* filter) const;
    bool containsPinOf(IPin* pin) const;
    std::u16string uniqueName(const std::u16string& wanted) const;
    HRESULT connectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type);
    // The filters with every filter after those downstream of it: the order of state changes.
    std::vector<IBaseFilter*> downstreamFirst() const;
    void chooseClock();
    HRESULT stopLocked();
    HRESULT pauseLocked();
    // Filters that expose T, in graph order, each with a reference.
    template <typename T>
    std::vector<dshowkit::ComPtr<T>> filtersWith() const;

    // Events.
    void queueEvent(const Event& event);
    // A new stream: counts the renderers and forgets the reports of the last one.
    void startStream(int renderers);
    // A new position in the stream: the renderers report again.
    void restartCompletion();
    // Stopped: the waits for completion end.
    void endStream();
    // Under lock_: the time the graph has run since it left the stopped state, 100-ns units.
    REFERENCE_TIME runningTime() const;

    platform::internal::RefCount refs_;

    // Building and state; held while filters are called, so a filter must not call back the
    // graph's building or control interfaces from inside those calls.
    mutable std::mutex lock_;
    std::vector<Member> filters_;
    FILTER_STATE state_ = State_Stopped;
    IReferenceClock* clock_ = nullptr; // one reference
    bool clockChosen_ = false;         // SetSyncSource was called or the system clock taken
    REFERENCE_TIME base_ = 0;          // the clock time of stream time 0
    // The running time of the stream: what it had when last paused, and when it last ran.
    Steady::duration ranBefore_{};
    Steady::time_point runSince_{};

    // Events, under their own lock: filters raise them from their streaming threads.
    std::mutex eventLock_;
    std::condition_variable eventCame_;
    std::deque<Event> events_;
    HWND notifyWindow_ = nullptr;
    UINT notifyMessage_ = 0;
    LONG_PTR notifyInstance_ = 0;
    int renderers_ = 0;
    std::set<LONG_PTR> finished_; // the renderers that reported EC_COMPLETE
    LONG completion_ = 0;         // EC_COMPLETE, EC_ERRORABORT or EC_USERABORT once it came
    bool streaming_ = false;      // not stopped, as the event waits see it
};

} // namespace platform::dshow
