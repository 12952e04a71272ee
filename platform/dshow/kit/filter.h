#pragma once

// A kit for filters: the COM face of a filter with pins it owns. A derived filter adds its pins
// in its constructor and answers the hooks; the kit does the rest of the interfaces.
//
// Pins count their references with their filter, so a pin held by a peer or a graph keeps its
// filter alive. A filter that starts threads stops them in onStop and in its own destructor
// (the kit's destructor runs after the derived filter is gone).

#include "platform/dshow/graph.h"
#include "platform/dshow/kit/comPtr.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::dshowkit {

class Pin;
class InputPin;
class OutputPin;

class Filter : public IBaseFilter {
public:
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetClassID(CLSID* clsid) override;

    // State changes are serialised. Stop refuses samples first (the input pins answer
    // VFW_E_WRONG_STATE), decommits the output pins' allocators, so a thread blocked on a
    // buffer wakes, and then calls onStop. Pause from stopped commits them first.
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;

    HRESULT EnumPins(IEnumPins** pins) override;
    // By the pin's name, which is its identifier.
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT QueryVendorInfo(LPWSTR* vendor) override;

    FILTER_STATE state() const { return state_; }

    // Called by the input pins, on the upstream filter's thread. Receive runs only while the
    // filter is paused or running.
    virtual HRESULT receive(InputPin& pin, IMediaSample* sample);
    virtual void endOfStream(InputPin& pin);
    // Whether the pins take the type. The defaults take what the pin offers, or anything when
    // it offers nothing.
    virtual HRESULT checkInputType(InputPin& pin, const AM_MEDIA_TYPE& type);
    virtual HRESULT checkOutputType(OutputPin& pin, const AM_MEDIA_TYPE& type);
    // After a pin was connected or disconnected.
    virtual void pinConnected(Pin& pin);
    virtual void pinDisconnected(Pin& pin);

protected:
    explicit Filter(const CLSID& clsid);
    virtual ~Filter();

    // Pins in their order; add them in the constructor only.
    InputPin& addInput(const std::u16string& name);
    OutputPin& addOutput(const std::u16string& name);
    const std::vector<std::unique_ptr<Pin>>& pins() const { return pins_; }

    // Further interfaces of the derived filter (answer with a reference, as QueryInterface).
    virtual HRESULT queryExtra(REFIID iid, void** object);
    // State hooks, called with the state lock held and the state already changed.
    virtual void onStop() {}
    virtual void onPause(FILTER_STATE from) { (void)from; }
    virtual void onRun(REFERENCE_TIME start) { (void)start; }

    // Raises an event through the graph's event sink; false outside a graph.
    bool notify(LONG code, LONG_PTR param1, LONG_PTR param2);
    // The clock's time less the start of the run; 0 without a clock.
    REFERENCE_TIME streamTime();
    // The clock with a reference, or empty.
    ComPtr<IReferenceClock> clock();

private:
    std::atomic<ULONG> refs_{1};
    CLSID clsid_;
    std::mutex stateLock_;
    std::atomic<FILTER_STATE> state_{State_Stopped};
    std::mutex infoLock_;
    IReferenceClock* clock_ = nullptr; // one reference
    IFilterGraph* graph_ = nullptr;    // no reference: the graph outlives its filters' membership
    IMediaEventSink* events_ = nullptr; // the graph's, without a reference
    std::u16string name_;
    REFERENCE_TIME start_ = 0;
    std::vector<std::unique_ptr<Pin>> pins_;
};

} // namespace platform::dshowkit
