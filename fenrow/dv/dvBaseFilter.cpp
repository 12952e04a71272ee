/*
 * Holds what the DV filters have in common: a state, a clock and the graph's particulars, with no
 * pins of its own. Stop, Pause and Run only store the state that GetState reads. The clock is held
 * by a reference and the graph is not, but the queries for either give the caller a reference of
 * its own.
 */
#include "fenrow/dv/dvBaseFilter.h"

#include "fenrow/dv/dvEnumPins.h"
#include "platform/dshow/graph.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace vvideo {

dvBaseFilter::dvBaseFilter()
{
    std::memset(&_info, 0, sizeof _info);
}

dvBaseFilter::~dvBaseFilter()
{
    if (_clock)
        _clock->Release();
}

HRESULT dvBaseFilter::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // The four interfaces form one line of inheritance, so a single pointer answers for them all.
    if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter) {
        *out = static_cast<IBaseFilter*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT dvBaseFilter::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    std::memset(clsid, 0, sizeof *clsid);
    const int64_t address = static_cast<int64_t>(reinterpret_cast<intptr_t>(this));
    unsigned char bytes[8];
    // The lowest byte comes first: an address of 0x12345678 becomes 78 56 34 12 and four zeros.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(static_cast<uint64_t>(address) >> (8 * i));
    std::memcpy(clsid, bytes, sizeof bytes);
    return S_OK;
}

HRESULT dvBaseFilter::Stop()
{
    _state = State_Stopped;
    return S_OK;
}

HRESULT dvBaseFilter::Pause()
{
    _state = State_Paused;
    return S_OK;
}

HRESULT dvBaseFilter::Run(REFERENCE_TIME)
{
    _state = State_Running;
    return S_OK;
}

HRESULT dvBaseFilter::GetState(DWORD, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    *state = static_cast<FILTER_STATE>(_state.load());
    return S_OK;
}

HRESULT dvBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    // The new clock is taken before the old one is released, so setting the same clock again
    // cannot drop its last reference.
    if (clock)
        clock->AddRef();
    if (_clock)
        _clock->Release();
    _clock = clock;
    return S_OK;
}

HRESULT dvBaseFilter::GetSyncSource(IReferenceClock** clock)
{
    if (!clock)
        return E_POINTER;
    *clock = _clock;
    if (_clock)
        _clock->AddRef();
    return S_OK;
}

HRESULT dvBaseFilter::EnumPins(IEnumPins** pins)
{
    if (!pins)
        return E_POINTER;
    *pins = new (std::nothrow) dvEnumPins;
    return *pins ? S_OK : E_OUTOFMEMORY;
}

HRESULT dvBaseFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (!pin || !id)
        return E_POINTER;
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

HRESULT dvBaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info)
        return E_POINTER;
    *info = _info;
    if (info->pGraph)
        info->pGraph->AddRef();
    return S_OK;
}

HRESULT dvBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    // A counted reference would make a cycle, as the graph holds one on its filters.
    _info.pGraph = graph;
    size_t n = 0;
    // A null name leaves n at 0 and so stores an empty one.
    for (; name && name[n] && n < MAX_FILTER_NAME - 1; ++n)
        _info.achName[n] = name[n];
    _info.achName[n] = 0;
    return S_OK;
}

HRESULT dvBaseFilter::QueryVendorInfo(LPWSTR* vendor)
{
    if (!vendor)
        return E_POINTER;
    *vendor = nullptr;
    return S_OK;
}

} // namespace vvideo
