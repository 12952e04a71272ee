#pragma once

#include "platform/dshow/kit/filter.h"

#include <atomic>

namespace vtest {

// A renderer for tests: its input "Input" takes the major type it was made for (any with
// GUID_NULL), counts the samples it receives and raises EC_COMPLETE at the end of the stream.
class CountingSink final : public platform::dshowkit::Filter {
public:
    // A new sink with one reference for the caller.
    static CountingSink* create(const GUID& major = GUID_NULL);

    HRESULT receive(platform::dshowkit::InputPin& pin, IMediaSample* sample) override;
    void endOfStream(platform::dshowkit::InputPin& pin) override;

    LONG samples() const { return samples_; }
    // Ends of stream received; each counted once the graph had its report.
    LONG endsOfStream() const { return endsOfStream_; }
    // The frame number in the first four bytes of the last sample; -1 before any.
    LONG lastFrame() const { return lastFrame_; }

private:
    explicit CountingSink(const GUID& major);
    ~CountingSink() override = default;

    std::atomic<LONG> samples_{0};
    std::atomic<LONG> endsOfStream_{0};
    std::atomic<LONG> lastFrame_{-1};
};

} // namespace vtest
