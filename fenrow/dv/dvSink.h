#pragma once

#include "platform/dshow/samples.h"

namespace vvideo {

class dvInputPin;
class dvMediaType;

// What an input pin hands to its filter: the samples that arrive and the pin's events. The
// capture filter is one; it registers itself with its pin before the pin is connected.
class dvSink {
public:
    // One sample; `sample` is the caller's and is not kept beyond the call.
    virtual bool receive(dvInputPin* pin, IMediaSample* sample) = 0;
    // Whether the pin may connect with `type`.
    virtual bool acceptFormat(dvInputPin* pin, dvMediaType& type);
    virtual void notifyConnect(dvInputPin* pin);
    virtual void notifyAllocator(dvInputPin* pin);
    // The end of the stream arrived.
    virtual void notifyComplete(dvInputPin* pin);

protected:
    ~dvSink() = default;
};

inline bool dvSink::acceptFormat(dvInputPin*, dvMediaType&)
{
    return true;
}

inline void dvSink::notifyConnect(dvInputPin*) {}

inline void dvSink::notifyAllocator(dvInputPin*) {}

inline void dvSink::notifyComplete(dvInputPin*) {}

} // namespace vvideo
