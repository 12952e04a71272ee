#pragma once

// How pins are connected onward through the filters of a graph, for Render and the capture
// graph builder. Only filters already in the graph are used, in graph order, and only their
// unconnected input pins; a filter reached is gone through in turn.

#include "platform/dshow/filters.h"
#include "platform/dshow/kit/comPtr.h"

#include <functional>
#include <vector>

namespace platform::dshow {

struct GraphView {
    std::vector<IBaseFilter*> filters; // graph order, borrowed
    // Connects an output pin to an input pin (the graph's ConnectDirect without a type).
    std::function<HRESULT(IPin* out, IPin* in)> connect;
};

// Connects `out` and everything downstream of it: S_OK when every pin on the way found an
// acceptor, VFW_S_PARTIAL_RENDER when some did not, VFW_E_CANNOT_RENDER when `out` found none.
HRESULT renderPin(const GraphView& graph, IPin* out);

// One connection made on a route.
struct Link {
    dshowkit::ComPtr<IPin> out;
    dshowkit::ComPtr<IPin> in;
};

// Connects `out` through the graph until an input pin of `target` is connected, recording
// the connections in `made`; a way that does not reach the target is taken back. False when
// none reaches it (then nothing of this route stays connected).
bool routePin(const GraphView& graph, IPin* out, IBaseFilter* target, std::vector<Link>& made);

// Takes back the connections of `made`, newest first, and empties it.
void undoRoute(std::vector<Link>& made);

} // namespace platform::dshow
