#pragma once

#include "platform/dshow/kit/filter.h"

namespace vtest {

// A filter for tests that hands every sample of its input "In" on to its output "Out",
// unchanged: the output offers the type the input was connected with.
class PassThrough final : public platform::dshowkit::Filter {
public:
    // A new filter with one reference for the caller.
    static PassThrough* create();

    HRESULT receive(platform::dshowkit::InputPin& pin, IMediaSample* sample) override;
    void endOfStream(platform::dshowkit::InputPin& pin) override;
    void pinConnected(platform::dshowkit::Pin& pin) override;
    void pinDisconnected(platform::dshowkit::Pin& pin) override;

private:
    PassThrough();
    ~PassThrough() override = default;

    platform::dshowkit::InputPin& in_;
    platform::dshowkit::OutputPin& out_;
};

} // namespace vtest
