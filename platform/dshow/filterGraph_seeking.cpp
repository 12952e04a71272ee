// The filter graph manager: positions and durations, from the filters that know them.

#include "platform/dshow/internal/filterGraph.h"

namespace platform::dshow {

using dshowkit::ComPtr;

namespace {

using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
constexpr double kTicksPerSecond = 10000000.0;

} // namespace

// Holds lock_ only while collecting, in graph order; the callers then talk to the filters
// unlocked, and the ComPtrs keep those filters alive even if they are removed meanwhile. Must not
// be called with lock_ held.
template <typename T>
std::vector<ComPtr<T>> FilterGraph::filtersWith() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<ComPtr<T>> out;
    for (const Member& m : filters_)
        if (auto p = ComPtr<T>::query(m.filter))
            out.push_back(std::move(p));
    return out;
}

// The caller holds lock_. ranBefore_ sums the finished stretches of running and runSince_ marks
// the start of the present one: 2 s before a pause and 1.5 s since give 35,000,000 ticks. Paused,
// the value stands still; stopped, it is 0, as stopLocked clears the sum.
REFERENCE_TIME FilterGraph::runningTime() const
{
    Steady::duration ran = ranBefore_;
    if (state_ == State_Running)
        ran += Steady::now() - runSince_;
    return std::chrono::duration_cast<Ticks>(ran).count();
}

HRESULT FilterGraph::SetTimeFormat(const GUID* format)
{
    if (!format)
        return E_POINTER;
    // Media time is the only format of the graph and its filters here.
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT FilterGraph::GetDuration(LONGLONG* duration)
{
    if (!duration)
        return E_POINTER;
    *duration = 0;
    // Stays E_NOTIMPL when no filter offers seeking. One success outweighs the failures before and
    // after it; with failures alone, the last one is returned. Answers of E_FAIL, 50,000,000 and
    // 80,000,000 give S_OK and 80,000,000.
    HRESULT result = E_NOTIMPL;
    for (const ComPtr<IMediaSeeking>& seeking : filtersWith<IMediaSeeking>()) {
        LONGLONG d = 0;
        const HRESULT hr = seeking->GetDuration(&d);
        if (FAILED(hr)) {
            if (FAILED(result))
                result = hr;
            continue;
        }
        // The longest stream is the graph's.
        if (FAILED(result) || d > *duration)
            *duration = d;
        result = S_OK;
    }
    return result;
}

HRESULT FilterGraph::GetCurrentPosition(LONGLONG* position)
{
    if (!position)
        return E_POINTER;
    *position = 0;
    const auto seekers = filtersWith<IMediaSeeking>();
    // The first filter in graph order that answers decides; positions are not compared as
    // durations are.
    for (const ComPtr<IMediaSeeking>& seeking : seekers)
        if (SUCCEEDED(seeking->GetCurrentPosition(position)))
            return S_OK;
    // Running time stands in only when no filter offers seeking, not when those that do have
    // failed.
    if (!seekers.empty())
        return E_FAIL;
    std::lock_guard<std::mutex> guard(lock_);
    *position = runningTime();
    return S_OK;
}

HRESULT FilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
{
    // Only the positioning bits decide whether a null pointer is allowed; the filters still get
    // the full flags.
    const DWORD currentHow = currentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
    if ((currentHow != AM_SEEKING_NoPositioning && !current) || (stopHow != AM_SEEKING_NoPositioning && !stop))
        return E_POINTER;
    HRESULT result = E_NOTIMPL;
    for (const ComPtr<IMediaSeeking>& seeking : filtersWith<IMediaSeeking>()) {
        // Each filter gets the caller's values: a filter may write back where it went.
        LONGLONG c = current ? *current : 0;
        LONGLONG s = stop ? *stop : 0;
        // A null stays null for the filter. What it writes back lands in the copies, so the
        // caller's values remain as passed.
        const HRESULT hr = seeking->SetPositions(current ? &c : nullptr, currentFlags, stop ? &s : nullptr, stopFlags);
        if (SUCCEEDED(hr))
            result = S_OK;
        else if (FAILED(result))
            result = hr;
    }
    // A new position: the stream ends again from there.
    if (SUCCEEDED(result))
        restartCompletion();
    return result;
}

HRESULT FilterGraph::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    if (!current || !stop)
        return E_POINTER;
    *current = *stop = 0;
    HRESULT result = E_NOTIMPL;
    for (const ComPtr<IMediaSeeking>& seeking : filtersWith<IMediaSeeking>()) {
        // Stops at the first success; otherwise the last filter's failure is returned.
        result = seeking->GetPositions(current, stop);
        if (SUCCEEDED(result))
            return result;
    }
    return result;
}

HRESULT FilterGraph::get_Duration(REFTIME* duration)
{
    if (!duration)
        return E_POINTER;
    *duration = 0;
    for (const ComPtr<IMediaPosition>& position : filtersWith<IMediaPosition>())
        if (SUCCEEDED(position->get_Duration(duration)))
            return S_OK;
    // GetDuration answers in 100-ns ticks, so 85,000,000 becomes 8.5 seconds.
    LONGLONG d = 0;
    const HRESULT hr = GetDuration(&d);
    if (FAILED(hr))
        return hr;
    *duration = static_cast<double>(d) / kTicksPerSecond;
    return S_OK;
}

HRESULT FilterGraph::get_CurrentPosition(REFTIME* position)
{
    if (!position)
        return E_POINTER;
    *position = 0;
    for (const ComPtr<IMediaPosition>& p : filtersWith<IMediaPosition>())
        if (SUCCEEDED(p->get_CurrentPosition(position)))
            return S_OK;
    // This fallback has one of its own: without any seeking filter, GetCurrentPosition gives the
    // running time.
    LONGLONG t = 0;
    const HRESULT hr = GetCurrentPosition(&t);
    if (FAILED(hr))
        return hr;
    *position = static_cast<double>(t) / kTicksPerSecond;
    return S_OK;
}

} // namespace platform::dshow
