// The kit's filter.

#include "platform/dshow/kit/filter.h"

#include "platform/dshow/kit/enumerators.h"
#include "platform/dshow/kit/pins.h"

#include <algorithm>
#include <cstring>

namespace platform::dshowkit {

// Carries the COM side of a filter: it counts references for itself and its pins, moves between
// stopped, paused and running, and leaves decisions to virtual hooks. stateLock_ serialises state
// changes and stays held during the state hooks, while infoLock_ guards the clock, graph, name and
// start time. Where both are needed, stateLock_ comes first. Samples enter through an input pin,
// which calls receive; output pins have their allocators committed when the filter leaves the
// stopped state. The reference count starts at one, which belongs to the creator.
Filter::Filter(const CLSID& clsid) : clsid_(clsid) {}

Filter::~Filter()
{
    // graph_ and events_ hold no reference, so the clock is the one thing released here; the pins
    // go afterwards with pins_ and release their peers themselves.
    if (clock_)
        clock_->Release();
}

HRESULT Filter::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter) {
        *object = static_cast<IBaseFilter*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return queryExtra(iid, object);
}

ULONG Filter::AddRef()
{
    return ++refs_;
}

ULONG Filter::Release()
{
    // The count is kept in a local because the members are gone after the delete.
    const ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT Filter::queryExtra(REFIID, void** object)
{
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT Filter::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

HRESULT Filter::Stop()
{
    // The mutex is not recursive, so a state hook must not call Stop, Pause or Run on its own
    // filter.
    std::lock_guard<std::mutex> guard(stateLock_);
    if (state_ == State_Stopped)
        return S_OK;
    state_ = State_Stopped;
    for (auto& pin : pins_)
        if (pin->direction() == PINDIR_OUTPUT)
            static_cast<OutputPin&>(*pin).inactive();
    onStop();
    return S_OK;
}

HRESULT Filter::Pause()
{
    std::lock_guard<std::mutex> guard(stateLock_);
    const FILTER_STATE from = state_;
    // Buffers are committed before the state changes: once state_ leaves stopped, an upstream
    // thread may enter receive and ask an output pin for a buffer at once.
    if (from == State_Stopped)
        for (auto& pin : pins_)
            if (pin->direction() == PINDIR_OUTPUT)
                static_cast<OutputPin&>(*pin).active();
    state_ = State_Paused;
    onPause(from);
    return S_OK;
}

HRESULT Filter::Run(REFERENCE_TIME start)
{
    std::lock_guard<std::mutex> guard(stateLock_);
    if (state_ == State_Stopped)
        for (auto& pin : pins_)
            if (pin->direction() == PINDIR_OUTPUT)
                static_cast<OutputPin&>(*pin).active();
    {
        // The start is stored before onRun, and infoLock_ is let go first, because a hook that
        // calls streamTime takes that lock again.
        std::lock_guard<std::mutex> info(infoLock_);
        start_ = start;
    }
    state_ = State_Running;
    onRun(start);
    return S_OK;
}

HRESULT Filter::GetState(DWORD, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    *state = state_;
    return S_OK;
}

HRESULT Filter::SetSyncSource(IReferenceClock* clock)
{
    // Taking the new reference first keeps the count above zero when the same clock is set again.
    // The old one is released outside the lock, as that may run the clock's own teardown.
    if (clock)
        clock->AddRef();
    IReferenceClock* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(infoLock_);
        old = std::exchange(clock_, clock);
    }
    if (old)
        old->Release();
    return S_OK;
}

HRESULT Filter::GetSyncSource(IReferenceClock** clock)
{
    if (!clock)
        return E_POINTER;
    *clock = this->clock().detach();
    return S_OK;
}

HRESULT Filter::EnumPins(IEnumPins** out)
{
    if (!out)
        return E_POINTER;
    std::vector<IPin*> list;
    for (auto& pin : pins_) {
        // PinList takes over this reference, which counts on the filter, so a live enumerator
        // keeps the filter alive too.
        pin->AddRef();
        list.push_back(pin.get());
    }
    *out = PinList::make(std::move(list));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT Filter::FindPin(LPCWSTR id, IPin** out)
{
    if (!id || !out)
        return E_POINTER;
    *out = nullptr;
    for (auto& pin : pins_)
        if (pin->name() == id) {
            *out = pin.get();
            pin->AddRef();
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

HRESULT Filter::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(infoLock_);
    std::memset(info, 0, sizeof *info);
    // The zeroed record supplies the terminator, since at most MAX_FILTER_NAME - 1 characters are
    // copied. The caller must release pGraph.
    const size_t n = std::min<size_t>(name_.size(), MAX_FILTER_NAME - 1);
    std::copy(name_.begin(), name_.begin() + n, info->achName);
    info->pGraph = graph_;
    if (graph_)
        graph_->AddRef();
    return S_OK;
}

HRESULT Filter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    std::lock_guard<std::mutex> guard(infoLock_);
    graph_ = graph;
    name_ = name ? name : u"";
    if (name_.size() > MAX_FILTER_NAME - 1)
        name_.resize(MAX_FILTER_NAME - 1);
    // Kept without a reference, as the graph itself: a reference from a streaming thread could
    // be the graph's last, and the graph's end waits for that very thread.
    events_ = nullptr;
    if (graph) {
        auto sink = ComPtr<IMediaEventSink>::query(graph);
        events_ = sink.get();
    }
    return S_OK;
}

HRESULT Filter::QueryVendorInfo(LPWSTR* vendor)
{
    if (!vendor)
        return E_POINTER;
    *vendor = nullptr;
    return E_NOTIMPL;
}

HRESULT Filter::receive(InputPin&, IMediaSample*)
{
    return S_OK;
}

void Filter::endOfStream(InputPin&) {}

HRESULT Filter::checkInputType(InputPin& pin, const AM_MEDIA_TYPE& type)
{
    const std::vector<MediaType> types = pin.types();
    // An empty list accepts anything here, whereas checkOutputType finds no match in an empty list
    // and refuses.
    if (types.empty())
        return S_OK;
    for (const MediaType& t : types)
        if (t.covers(type))
            return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT Filter::checkOutputType(OutputPin& pin, const AM_MEDIA_TYPE& type)
{
    for (const MediaType& t : pin.types())
        if (t.covers(type))
            return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

void Filter::pinConnected(Pin&) {}

void Filter::pinDisconnected(Pin&) {}

InputPin& Filter::addInput(const std::u16string& name)
{
    // The vector holds pointers, so the returned reference stays valid when later pins make it
    // grow.
    pins_.push_back(std::make_unique<InputPin>(*this, name));
    return static_cast<InputPin&>(*pins_.back());
}

OutputPin& Filter::addOutput(const std::u16string& name)
{
    pins_.push_back(std::make_unique<OutputPin>(*this, name));
    return static_cast<OutputPin&>(*pins_.back());
}

bool Filter::notify(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    IMediaEventSink* events = nullptr;
    {
        std::lock_guard<std::mutex> guard(infoLock_);
        events = events_;
    }
    // Notify runs outside infoLock_, so the graph may call back into QueryFilterInfo or the clock
    // methods without a deadlock.
    return events && SUCCEEDED(events->Notify(code, param1, param2));
}

REFERENCE_TIME Filter::streamTime()
{
    ComPtr<IReferenceClock> c = clock();
    REFERENCE_TIME now = 0;
    if (!c || FAILED(c->GetTime(&now)))
        return 0;
    std::lock_guard<std::mutex> guard(infoLock_);
    // In units of 100 ns: a clock at 15,000,000 with a start of 10,000,000 gives 5,000,000, half a
    // second into the run.
    return now - start_;
}

ComPtr<IReferenceClock> Filter::clock()
{
    std::lock_guard<std::mutex> guard(infoLock_);
    return ComPtr<IReferenceClock>::ref(clock_);
}

} // namespace platform::dshowkit
