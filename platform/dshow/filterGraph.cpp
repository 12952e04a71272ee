// The filter graph manager: its lifetime, its interfaces and its events.

#include "platform/dshow/internal/filterGraph.h"

#include "platform/dshow/internal/classes.h"
#include "platform/dshow/kit/pinQueries.h"
#include "platform/user/messages.h"

#include <new>

namespace platform::dshow {

using dshowkit::ComPtr;

FilterGraph::FilterGraph() = default;

FilterGraph::~FilterGraph()
{
    std::vector<Member> members;
    IReferenceClock* clock = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Stopping waits for the filters' streaming threads, so none delivers or raises an
        // event once the filters are let go.
        stopLocked();
        // Filters and clock are moved out under the lock and let go after it, so the calls into
        // them below are made without holding lock_.
        members = std::move(filters_);
        clock = std::exchange(clock_, nullptr);
    }
    // Connected pins hold their peers' filters: the connections go first, or no filter would.
    for (const Member& m : members)
        for (const ComPtr<IPin>& pin : dshowkit::pinsOf(m.filter))
            pin->Disconnect();
    for (const Member& m : members) {
        // A filter may outlive the graph if someone else holds it, so it is told to forget the
        // graph before the graph's own reference is released.
        m.filter->JoinFilterGraph(nullptr, nullptr);
        m.filter->Release();
    }
    if (clock)
        clock->Release();
}

HRESULT FilterGraph::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    void* answer = nullptr;
    // IUnknown must give the same pointer on every query, as COM compares objects by it. The casts
    // matter too: each base has its own address within the object.
    if (iid == IID_IUnknown || iid == IID_IFilterGraph || iid == IID_IGraphBuilder)
        answer = static_cast<IGraphBuilder*>(this);
    else if (iid == IID_IPersist || iid == IID_IMediaFilter)
        answer = static_cast<IMediaFilter*>(this);
    else if (iid == IID_IMediaControl)
        answer = static_cast<IMediaControl*>(this);
    else if (iid == IID_IMediaSeeking)
        answer = static_cast<IMediaSeeking*>(this);
    else if (iid == IID_IMediaPosition)
        answer = static_cast<IMediaPosition*>(this);
    else if (iid == IID_IMediaEventEx)
        answer = static_cast<IMediaEventEx*>(this);
    else if (iid == IID_IMediaEventSink)
        answer = static_cast<IMediaEventSink*>(this);
    *object = answer;
    if (!answer)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG FilterGraph::AddRef()
{
    return refs_.add();
}

ULONG FilterGraph::Release()
{
    // The count is kept in a local because no member may be read after the delete.
    const ULONG left = refs_.drop();
    if (left == 0)
        delete this;
    return left;
}

HRESULT FilterGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds)
{
    if (!code || !param1 || !param2)
        return E_POINTER;
    *code = 0;
    *param1 = *param2 = 0;
    std::unique_lock<std::mutex> guard(eventLock_);
    const auto ready = [this] { return !events_.empty(); };
    // A negative time waits without limit, and 0 only looks. A timeout gives E_ABORT with the
    // outputs already zeroed.
    if (milliseconds < 0)
        eventCame_.wait(guard, ready);
    else if (!eventCame_.wait_for(guard, std::chrono::milliseconds(milliseconds), ready))
        return E_ABORT;
    const Event e = events_.front();
    events_.pop_front();
    *code = e.code;
    *param1 = e.param1;
    *param2 = e.param2;
    return S_OK;
}

HRESULT FilterGraph::WaitForCompletion(LONG milliseconds, LONG* code)
{
    if (!code)
        return E_POINTER;
    *code = 0;
    std::unique_lock<std::mutex> guard(eventLock_);
    if (!streaming_)
        return VFW_E_WRONG_STATE;
    // The wait also ends when the stream stops, or a caller without a time limit would hang. The
    // completion code is only read, so its event stays queued for GetEvent.
    const auto done = [this] { return completion_ != 0 || !streaming_; };
    if (milliseconds < 0)
        eventCame_.wait(guard, done);
    else if (!eventCame_.wait_for(guard, std::chrono::milliseconds(milliseconds), done))
        return E_ABORT;
    if (!completion_)
        return VFW_E_WRONG_STATE; // stopped meanwhile
    *code = completion_;
    return S_OK;
}

HRESULT FilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR)
{
    // The parameters of the events here are plain values.
    return S_OK;
}

HRESULT FilterGraph::SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instance)
{
    std::lock_guard<std::mutex> guard(eventLock_);
    // A null window turns the messages off; events are still queued.
    notifyWindow_ = reinterpret_cast<HWND>(window);
    notifyMessage_ = static_cast<UINT>(message);
    notifyInstance_ = instance;
    return S_OK;
}

HRESULT FilterGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    // Completion is held back until as many renderers as startStream was told of have reported;
    // all other events go straight to the queue. With two renderers, the first report is only
    // noted and the second queues a single EC_COMPLETE. Reports after a completion or an abort are
    // dropped.
    if (code != EC_COMPLETE) {
        queueEvent(Event{code, param1, param2});
        return S_OK;
    }
    {
        std::lock_guard<std::mutex> guard(eventLock_);
        if (completion_)
            return S_OK;
        // A renderer names itself; a report without a name counts as one more renderer.
        finished_.insert(param2 ? param2 : -static_cast<LONG_PTR>(finished_.size()) - 1);
        if (static_cast<int>(finished_.size()) < renderers_)
            return S_OK;
    }
    // Called after the guard's block has ended, because queueEvent takes the same non-recursive
    // mutex.
    queueEvent(Event{EC_COMPLETE, S_OK, 0});
    return S_OK;
}

void FilterGraph::queueEvent(const Event& event)
{
    HWND window = nullptr;
    UINT message = 0;
    LONG_PTR instance = 0;
    {
        std::lock_guard<std::mutex> guard(eventLock_);
        events_.push_back(event);
        // The first ending code stays: a later abort is still queued, but does not change what
        // WaitForCompletion returns.
        if ((event.code == EC_COMPLETE || event.code == EC_ERRORABORT || event.code == EC_USERABORT) && !completion_)
            completion_ = event.code;
        // Copied under the lock, so window, message and instance belong to the same
        // SetNotifyWindow call, while the posting itself is done unlocked.
        window = notifyWindow_;
        message = notifyMessage_;
        instance = notifyInstance_;
    }
    eventCame_.notify_all();
    if (window)
        PostMessageW(window, message, 0, instance);
}

// Clears the last run's completion before the renderers are counted anew. Events still queued from
// that run are kept.
void FilterGraph::startStream(int renderers)
{
    std::lock_guard<std::mutex> guard(eventLock_);
    renderers_ = renderers;
    finished_.clear();
    completion_ = 0;
    streaming_ = true;
}

// Makes every renderer report its end again within the same stream; the number expected and the
// streaming state stay as they are.
void FilterGraph::restartCompletion()
{
    std::lock_guard<std::mutex> guard(eventLock_);
    finished_.clear();
    completion_ = 0;
}

void FilterGraph::endStream()
{
    {
        std::lock_guard<std::mutex> guard(eventLock_);
        // Changed under the mutex so that a waiter cannot miss it between testing its condition
        // and going to sleep.
        streaming_ = false;
    }
    eventCame_.notify_all();
}

HRESULT createFilterGraph(IUnknown*, REFIID iid, void** object)
{
    return platform::internal::createObject<FilterGraph>(iid, object);
}

} // namespace platform::dshow
