#pragma once

#include "fenrow/dv/dvObj.h"
#include "platform/dshow/filters.h"

#include <atomic>

namespace vvideo {

// The base of the DV library's filters. Its state is a number that Stop, Pause and Run set; the
// derived filters put their pins into the enumerator of EnumPins, and the sources start their
// pumps in Run.
class dvBaseFilter : public dvObj<IBaseFilter> {
public:
    dvBaseFilter();

    // IUnknown, IPersist, IMediaFilter and IBaseFilter.
    HRESULT QueryInterface(REFIID iid, void** out) override;
    // An identifier of this very object: its address in the first eight bytes, zeros behind.
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    // The state at once, whatever the time-out.
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;
    // Holds one reference on the clock (none for null).
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;
    // An empty enumerator; derived filters give theirs with their pins.
    HRESULT EnumPins(IEnumPins** pins) override;
    // Pins are found through EnumPins only: VFW_E_NOT_FOUND.
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;
    // The name and the graph, with one reference on the graph for the caller.
    HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    // Keeps the graph without a reference and the name cut to 127 characters.
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT QueryVendorInfo(LPWSTR* vendor) override;

    operator IBaseFilter*() { return this; }

protected:
    ~dvBaseFilter() override;

    IReferenceClock* _clock = nullptr;
    std::atomic<int32_t> _state{State_Stopped};
    FILTER_INFO _info;
};

} // namespace vvideo
