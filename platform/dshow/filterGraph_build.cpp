// The filter graph manager: adding, finding, connecting and rendering filters.

#include "platform/dshow/internal/filterGraph.h"

#include "platform/dshow/internal/routing.h"
#include "platform/dshow/internal/sourceFilters.h"
#include "platform/dshow/kit/enumerators.h"
#include "platform/dshow/kit/pinQueries.h"

#include <cstdio>

namespace platform::dshow {

using dshowkit::ComPtr;

namespace {

// Room for " 0001" and the like at the end of a name of at most 127 characters.
constexpr size_t kMaxName = MAX_FILTER_NAME - 1;
constexpr size_t kNumberRoom = 5;

} // namespace

// Compares the pointers as they stand, so a filter is found only by the very IBaseFilter pointer
// given to AddFilter. Takes no lock: callers hold lock_.
bool FilterGraph::contains(IBaseFilter* filter) const
{
    for (const Member& m : filters_)
        if (m.filter == filter)
            return true;
    return false;
}

bool FilterGraph::containsPinOf(IPin* pin) const
{
    ComPtr<IBaseFilter> owner = dshowkit::ownerOf(pin);
    return owner && contains(owner.get());
}

// Gives back an empty string once all 9999 numbers are taken, which AddFilter turns into E_FAIL.
std::u16string FilterGraph::uniqueName(const std::u16string& wanted) const
{
    const auto taken = [this](const std::u16string& name) {
        for (const Member& m : filters_)
            if (m.name == name)
                return true;
        return false;
    };
    std::u16string base = wanted.substr(0, kMaxName);
    if (!taken(base))
        return base;
    // Clipping comes before numbering so that the result still fits: a taken name of 127
    // characters keeps its first 122 and gains " 0001", 127 again, while a taken "Filter" becomes
    // "Filter 0001".
    base.resize(std::min(base.size(), kMaxName - kNumberRoom));
    // A fifth digit would outgrow kNumberRoom, hence the end at 9999.
    for (int n = 1; n <= 9999; ++n) {
        char digits[8];
        std::snprintf(digits, sizeof digits, " %04d", n);
        std::u16string name = base;
        for (const char* d = digits; *d; ++d)
            name += static_cast<char16_t>(*d);
        if (!taken(name))
            return name;
    }
    return {};
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name)
{
    if (!filter)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (contains(filter))
        return E_INVALIDARG;
    const std::u16string wanted = name ? name : u"Filter";
    const std::u16string unique = uniqueName(wanted);
    if (unique.empty())
        return E_FAIL;
    // The filter joins before it is listed, so a refusal leaves the graph unchanged. lock_ is held
    // and one thread cannot take a std::mutex twice, so JoinFilterGraph must not call back into
    // graph methods that lock.
    const HRESULT hr = filter->JoinFilterGraph(self(), unique.c_str());
    if (FAILED(hr))
        return hr;
    filter->AddRef();
    filters_.push_back(Member{filter, unique});
    // For a filter that arrives after the clock was settled; earlier ones get it from chooseClock
    // or SetSyncSource.
    if (clockChosen_)
        filter->SetSyncSource(clock_);
    // A name clipped to the limit is no duplicate; one with a number appended is.
    return unique == wanted.substr(0, kMaxName) ? S_OK : VFW_S_DUPLICATE_NAME;
}

HRESULT FilterGraph::RemoveFilter(IBaseFilter* filter)
{
    if (!filter)
        return E_POINTER;
    // Only the unlisting happens under lock_. The graph's reference passes to this pointer and
    // keeps the filter alive until the Release at the end.
    IBaseFilter* gone = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (state_ != State_Stopped)
            return VFW_E_NOT_STOPPED;
        for (auto it = filters_.begin(); it != filters_.end(); ++it)
            if (it->filter == filter) {
                gone = it->filter;
                filters_.erase(it);
                break;
            }
    }
    if (!gone)
        return VFW_E_NOT_FOUND;
    // Disconnect clears one side only, so the peer is told too. It is fetched first, since a
    // disconnected pin can no longer name it.
    for (const ComPtr<IPin>& pin : dshowkit::pinsOf(gone)) {
        ComPtr<IPin> peer;
        if (SUCCEEDED(pin->ConnectedTo(peer.out())) && peer)
            peer->Disconnect();
        pin->Disconnect();
    }
    // The filter knows its graph without a reference, so that pointer is cleared before the
    // Release that may destroy the filter.
    gone->JoinFilterGraph(nullptr, nullptr);
    gone->Release();
    return S_OK;
}

HRESULT FilterGraph::EnumFilters(IEnumFilters** out)
{
    if (!out)
        return E_POINTER;
    std::vector<IBaseFilter*> list;
    {
        // References are taken under lock_, so a RemoveFilter on another thread cannot destroy a
        // filter already copied. Later additions and removals do not show in this snapshot.
        std::lock_guard<std::mutex> guard(lock_);
        for (const Member& m : filters_) {
            m.filter->AddRef();
            list.push_back(m.filter);
        }
    }
    *out = dshowkit::FilterList::make(std::move(list));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT FilterGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter)
{
    if (!name || !filter)
        return E_POINTER;
    *filter = nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    for (const Member& m : filters_)
        if (m.name == name) {
            *filter = m.filter;
            m.filter->AddRef();
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

// Expects lock_ to be held: ConnectDirect takes it first, and Render comes here through its
// callback with lock_ already taken.
HRESULT FilterGraph::connectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type)
{
    if (!out || !in)
        return E_POINTER;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (!containsPinOf(out) || !containsPinOf(in))
        return VFW_E_NOT_IN_GRAPH;
    return out->Connect(in, type);
}

HRESULT FilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type)
{
    std::lock_guard<std::mutex> guard(lock_);
    return connectDirect(out, in, type);
}

HRESULT FilterGraph::Disconnect(IPin* pin)
{
    if (!pin)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    return pin->Disconnect();
}

HRESULT FilterGraph::Render(IPin* out)
{
    if (!out)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (!containsPinOf(out))
        return VFW_E_NOT_IN_GRAPH;
    if (dshowkit::directionOf(out) != PINDIR_OUTPUT)
        return VFW_E_INVALID_DIRECTION;
    if (dshowkit::isConnected(out))
        return VFW_E_ALREADY_CONNECTED;
    GraphView view;
    for (const Member& m : filters_)
        view.filters.push_back(m.filter);
    // The null type leaves the choice of media type to the pins. ConnectDirect would lock a second
    // time here.
    view.connect = [this](IPin* o, IPin* i) { return connectDirect(o, i, nullptr); };
    return renderPin(view, out);
}

HRESULT FilterGraph::AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter)
{
    if (!file || !filter)
        return E_POINTER;
    *filter = nullptr;
    ComPtr<IBaseFilter> source;
    const HRESULT opened = openSourceFilter(file, source.out());
    if (FAILED(opened))
        return opened;
    if (!source)
        return VFW_E_UNSUPPORTED_STREAM;
    // AddFilter takes lock_ itself, so it must not be held here. It also adds the graph's own
    // reference; the one in source goes to the caller on success and is released on failure.
    const HRESULT added = AddFilter(source.get(), name ? name : file);
    if (FAILED(added))
        return added;
    *filter = source.detach();
    return added;
}

HRESULT FilterGraph::Abort()
{
    // Building is synchronous: nothing is ever under way to abort.
    return S_OK;
}

} // namespace platform::dshow
