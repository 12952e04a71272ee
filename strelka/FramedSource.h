#pragma once

// Where a sink's NAL units come from: the RTP depayloader of one subsession, run on the stream's
// event loop. A sink asks for one unit at a time; the source answers on the event loop.

#include <cstdint>
#include <vector>

class FramedSource {
public:
    // No presentation time: the unit came without one.
    static constexpr int64_t kNoPresentationTime = -1;

    // `presentationTime` in microseconds on the stream's clock (its RTP timestamps), or
    // kNoPresentationTime.
    using afterGettingFunc = void (*)(void* clientData, unsigned frameSize,
                                      unsigned numTruncatedBytes, int64_t presentationTime);
    using onCloseFunc = void (*)(void* clientData);

    virtual ~FramedSource() = default;

    // Delivers the next NAL unit (without start code) into the first frameSize bytes of `to`,
    // growing `to` when the unit does not fit, so no unit is ever cut; then calls afterGetting.
    // At the end of the stream it calls onClose instead. `to` must stay valid until then.
    virtual void getNextFrame(std::vector<unsigned char>& to, afterGettingFunc afterGetting,
                              void* afterGettingClientData, onCloseFunc onClose,
                              void* onCloseClientData) = 0;

    // Forgets a pending request: neither function is called for it any more.
    virtual void stopGettingFrames() = 0;
};
