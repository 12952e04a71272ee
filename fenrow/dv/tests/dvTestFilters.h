#pragma once

// Filters made of the library's bases, as the capture sink and the playback source are: a sink
// with one input pin that records what its pin hands it, and a source with one output pin.

#include "fenrow/dv/dvBaseFilter.h"
#include "fenrow/dv/dvInputPin.h"
#include "fenrow/dv/dvOutputPin.h"
#include "fenrow/dv/dvSink.h"
#include "platform/com/apartment.h"
#include "platform/com/classes.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace dvtest {

// The test's thread in the multithreaded apartment, as the library's threads are.
struct comThread {
    comThread() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~comThread() { CoUninitialize(); }
};

// A new object of the class, asked for T; null when it cannot be made.
template <typename T>
T* created(REFCLSID clsid)
{
    void* p = nullptr;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, platform::InterfaceId<T>::value(), &p);
    return static_cast<T*>(p);
}

class sinkFilter : public vvideo::dvBaseFilter, public vvideo::dvSink {
public:
    // One reference for the caller.
    static sinkFilter* create() { return new sinkFilter; }

    // The pin, with one reference.
    HRESULT EnumPins(IEnumPins** pins) override;
    vvideo::dvInputPin* pin() { return _pin; }

    bool receive(vvideo::dvInputPin* pin, IMediaSample* sample) override;
    bool acceptFormat(vvideo::dvInputPin* pin, vvideo::dvMediaType& type) override;
    void notifyConnect(vvideo::dvInputPin* pin) override;
    void notifyAllocator(vvideo::dvInputPin* pin) override;
    void notifyComplete(vvideo::dvInputPin* pin) override;

    // Only types of this major type connect (any when GUID_NULL); samples are refused when set.
    GUID acceptMajor = GUID_NULL;
    std::atomic<bool> refuseSamples{false};
    std::atomic<int> received{0};
    std::atomic<int> connects{0};
    std::atomic<int> allocators{0};
    std::atomic<int> completes{0};
    // The first four bytes of the last sample.
    std::atomic<int32_t> lastNumber{-1};
    // The first four bytes of every sample since the last clear, in order.
    std::vector<int32_t> numbers();
    void clearNumbers();

protected:
    ~sinkFilter() override;

private:
    sinkFilter();
    vvideo::dvInputPin* _pin;
    std::mutex _lock;
    std::vector<int32_t> _numbers;
};

class sourceFilter : public vvideo::dvBaseFilter {
public:
    static sourceFilter* create() { return new sourceFilter; }

    HRESULT EnumPins(IEnumPins** pins) override;
    vvideo::dvOutputPin* pin() { return _pin; }

protected:
    ~sourceFilter() override;

private:
    sourceFilter();
    vvideo::dvOutputPin* _pin;
};

} // namespace dvtest
