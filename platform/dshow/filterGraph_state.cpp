// The filter graph manager: running, pausing and stopping, and the reference clock.

#include "platform/dshow/internal/filterGraph.h"

#include "platform/dshow/internal/classes.h"
#include "platform/dshow/kit/pinQueries.h"

#include <functional>
#include <set>

namespace platform::dshow {

using dshowkit::ComPtr;

namespace {

// A renderer ends a stream: it has a connected input pin and no connected output pin.
bool isRenderer(IBaseFilter* filter)
{
    // Unconnected pins do not count, so a filter with nothing connected is no renderer, while one
    // with a fed input and only unconnected outputs is.
    bool fed = false;
    for (const ComPtr<IPin>& pin : dshowkit::pinsOf(filter)) {
        if (!dshowkit::isConnected(pin.get()))
            continue;
        if (dshowkit::directionOf(pin.get()) == PINDIR_OUTPUT)
            return false;
        fed = true;
    }
    return fed;
}

} // namespace

HRESULT FilterGraph::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_FilterGraph;
    return S_OK;
}

// Walks depth first and lists a filter after those it feeds: source, decoder and renderer
// connected in a row come out as renderer, decoder, source, whatever order they were added in. The
// caller holds lock_; the pointers carry no references.
std::vector<IBaseFilter*> FilterGraph::downstreamFirst() const
{
    std::vector<IBaseFilter*> order;
    std::set<IBaseFilter*> seen;
    std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* filter) {
        // Visits a filter once even when several paths lead to it, and ends the recursion if
        // connections form a loop.
        if (!seen.insert(filter).second)
            return;
        for (const ComPtr<IPin>& pin : dshowkit::pinsOf(filter)) {
            if (dshowkit::directionOf(pin.get()) != PINDIR_OUTPUT)
                continue;
            ComPtr<IPin> peer;
            if (FAILED(pin->ConnectedTo(peer.out())) || !peer)
                continue;
            ComPtr<IBaseFilter> next = dshowkit::ownerOf(peer.get());
            if (next && contains(next.get()))
                visit(next.get());
        }
        order.push_back(filter);
    };
    for (const Member& m : filters_)
        visit(m.filter);
    return order;
}

void FilterGraph::chooseClock()
{
    if (clockChosen_)
        return;
    // Set even if creating the clock fails: the graph then goes on without a clock and does not
    // try again.
    clockChosen_ = true;
    if (FAILED(createSystemClock(nullptr, IID_IReferenceClock, reinterpret_cast<void**>(&clock_))))
        clock_ = nullptr;
    for (const Member& m : filters_)
        m.filter->SetSyncSource(clock_);
}

HRESULT FilterGraph::stopLocked()
{
    if (state_ == State_Stopped)
        return S_OK;
    // A failing filter does not keep the rest from being stopped. The first failure is returned,
    // yet the graph counts as stopped either way.
    HRESULT result = S_OK;
    for (IBaseFilter* filter : downstreamFirst()) {
        const HRESULT hr = filter->Stop();
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    state_ = State_Stopped;
    ranBefore_ = Steady::duration::zero();
    endStream();
    return result;
}

HRESULT FilterGraph::pauseLocked()
{
    if (state_ == State_Paused)
        return S_OK;
    // Leaving the stopped state settles the clock and the number of renderers before any filter
    // pauses, since a source may start delivering as soon as it is paused.
    if (state_ == State_Stopped) {
        chooseClock();
        int renderers = 0;
        for (const Member& m : filters_)
            renderers += isRenderer(m.filter) ? 1 : 0;
        startStream(renderers);
    } else {
        // Coming from running, the stretch just ended is banked so that the next Run can resume
        // from it.
        ranBefore_ += Steady::now() - runSince_;
    }
    // Must precede the loop: stopLocked returns at once while the state is stopped, so after a
    // failed Pause it would leave the filters already paused as they are.
    state_ = State_Paused;
    for (IBaseFilter* filter : downstreamFirst()) {
        const HRESULT hr = filter->Pause();
        if (FAILED(hr)) {
            // Nothing half started: every filter goes back to stopped.
            stopLocked();
            return hr;
        }
    }
    return S_OK;
}

HRESULT FilterGraph::Stop()
{
    std::lock_guard<std::mutex> guard(lock_);
    return stopLocked();
}

HRESULT FilterGraph::Pause()
{
    std::lock_guard<std::mutex> guard(lock_);
    return pauseLocked();
}

HRESULT FilterGraph::Run(REFERENCE_TIME start)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ == State_Running)
        return S_OK;
    // Takes a stopped graph through paused first; a graph already paused passes straight through
    // with ranBefore_ intact.
    const HRESULT paused = pauseLocked();
    if (FAILED(paused))
        return paused;
    // Start 0 means now, so stream time goes on from where the stream was paused. Any other
    // start is the caller's: one in the past makes every timed sample late.
    if (start != 0) {
        base_ = start;
    } else {
        // Stream time is clock time minus base_. With the clock at 100 s and 4 s already run,
        // base_ is 96 s and the stream goes on at 4 s. Without a clock, now stays 0.
        REFERENCE_TIME now = 0;
        if (clock_)
            clock_->GetTime(&now);
        base_ = now - std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(ranBefore_)
                          .count();
    }
    runSince_ = Steady::now();
    state_ = State_Running;
    for (IBaseFilter* filter : downstreamFirst()) {
        const HRESULT hr = filter->Run(base_);
        if (FAILED(hr)) {
            stopLocked();
            return hr;
        }
    }
    return S_OK;
}

// The time limit is unused: state changes are made entirely under lock_, so waiting for the lock
// is the only wait.
HRESULT FilterGraph::GetState(DWORD, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *state = state_;
    return S_OK;
}

HRESULT FilterGraph::SetSyncSource(IReferenceClock* clock)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // The new clock is referenced before the old one is released, because both may be the same
    // object and the graph's reference its last.
    if (clock)
        clock->AddRef();
    if (clock_)
        clock_->Release();
    clock_ = clock;
    // Null counts as a choice too, which keeps chooseClock from bringing in the system clock
    // later.
    clockChosen_ = true;
    for (const Member& m : filters_)
        m.filter->SetSyncSource(clock_);
    return S_OK;
}

HRESULT FilterGraph::GetSyncSource(IReferenceClock** clock)
{
    if (!clock)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *clock = clock_;
    if (clock_)
        clock_->AddRef();
    return S_OK;
}

HRESULT FilterGraph::Run()
{
    return Run(0);
}

HRESULT FilterGraph::GetState(LONG, OAFilterState* state)
{
    if (!state)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *state = state_;
    return S_OK;
}

HRESULT FilterGraph::StopWhenReady()
{
    // One lock spans both steps, so no other thread's state change comes between them. If pausing
    // fails, pauseLocked has already stopped the graph.
    std::lock_guard<std::mutex> guard(lock_);
    const HRESULT paused = pauseLocked();
    if (FAILED(paused))
        return paused;
    return stopLocked();
}

} // namespace platform::dshow
