// Connecting pins onward through the filters of a graph.

#include "platform/dshow/internal/routing.h"

#include "platform/dshow/errors.h"
#include "platform/dshow/kit/pinQueries.h"

#include <algorithm>

namespace platform::dshow {

namespace {

using dshowkit::ComPtr;
using dshowkit::directionOf;
using dshowkit::isConnected;
using dshowkit::ownerOf;
using dshowkit::pinsOf;

// Extends a graph from an output pin by connecting it to free input pins of the graph's filters,
// depth first and in the graph's order. renderPin goes on through the outputs of each filter it
// reaches and keeps its links; routePin looks for one target filter and takes back links that do
// not lead there. Both carry the path of filters so far, which keeps a chain from running back
// into itself.
enum class Reach { All, Some, None };

// Connects `out` to `in`; on failure nothing of the attempt stays connected.
bool tryLink(const GraphView& graph, IPin* out, IPin* in)
{
    const HRESULT hr = graph.connect(out, in);
    if (SUCCEEDED(hr) && isConnected(out))
        return true;
    // A pin that answered success, or half connected, is taken back to where it was.
    if (isConnected(in))
        in->Disconnect();
    if (isConnected(out))
        out->Disconnect();
    return false;
}

bool onPath(const std::vector<IBaseFilter*>& path, IBaseFilter* filter)
{
    return std::find(path.begin(), path.end(), filter) != path.end();
}

// The first link that holds decides: no other filter is tried for `out`, even if outputs further
// on stay open, which gives Some. A filter with no free output ends the chain with All.
Reach renderFrom(const GraphView& graph, IPin* out, std::vector<IBaseFilter*>& path)
{
    for (IBaseFilter* filter : graph.filters) {
        if (onPath(path, filter))
            continue;
        for (const ComPtr<IPin>& in : pinsOf(filter)) {
            if (directionOf(in.get()) != PINDIR_INPUT || isConnected(in.get()))
                continue;
            if (!tryLink(graph, out, in.get()))
                continue;
            bool missed = false;
            path.push_back(filter);
            // The call stands left of ||, so the remaining outputs are still tried after one has
            // missed.
            for (const ComPtr<IPin>& next : pinsOf(filter))
                if (directionOf(next.get()) == PINDIR_OUTPUT && !isConnected(next.get()))
                    missed = renderFrom(graph, next.get(), path) != Reach::All || missed;
            path.pop_back();
            return missed ? Reach::Some : Reach::All;
        }
    }
    return Reach::None;
}

bool routeFrom(const GraphView& graph, IPin* out, IBaseFilter* target, std::vector<IBaseFilter*>& path,
               std::vector<Link>& made)
{
    for (IBaseFilter* filter : graph.filters) {
        if (onPath(path, filter))
            continue;
        for (const ComPtr<IPin>& in : pinsOf(filter)) {
            if (directionOf(in.get()) != PINDIR_INPUT || isConnected(in.get()))
                continue;
            if (!tryLink(graph, out, in.get()))
                continue;
            made.push_back(Link{ComPtr<IPin>::ref(out), in});
            if (filter == target)
                return true;
            const size_t mark = made.size();
            path.push_back(filter);
            for (const ComPtr<IPin>& next : pinsOf(filter))
                if (directionOf(next.get()) == PINDIR_OUTPUT && !isConnected(next.get()) &&
                    routeFrom(graph, next.get(), target, path, made)) {
                    path.pop_back();
                    return true;
                }
            path.pop_back();
            // This filter leads nowhere: the link into it goes, and the next pin is tried.
            made.resize(mark);
            // undoRoute empties the list it gets, so the failed link moves to its own. With A to B
            // and B to C in `made` and C a dead end, only B to C is taken down.
            std::vector<Link> last{made.back()};
            made.pop_back();
            undoRoute(last);
        }
    }
    return false;
}

} // namespace

HRESULT renderPin(const GraphView& graph, IPin* out)
{
    // Starts with the pin's own filter, so it is not linked to itself. The bare pointers are only
    // compared.
    std::vector<IBaseFilter*> path;
    if (ComPtr<IBaseFilter> owner = ownerOf(out))
        path.push_back(owner.get());
    switch (renderFrom(graph, out, path)) {
    case Reach::All:
        return S_OK;
    case Reach::Some:
        return VFW_S_PARTIAL_RENDER;
    case Reach::None:
        break;
    }
    return VFW_E_CANNOT_RENDER;
}

bool routePin(const GraphView& graph, IPin* out, IBaseFilter* target, std::vector<Link>& made)
{
    std::vector<IBaseFilter*> path;
    if (ComPtr<IBaseFilter> owner = ownerOf(out))
        path.push_back(owner.get());
    // Links already in the list are the caller's: with 2 at entry, a failure leaves those 2.
    const size_t mark = made.size();
    if (routeFrom(graph, out, target, path, made))
        return true;
    std::vector<Link> partial(made.begin() + static_cast<std::ptrdiff_t>(mark), made.end());
    made.resize(mark);
    undoRoute(partial);
    return false;
}

void undoRoute(std::vector<Link>& made)
{
    // Newest first, so the far end comes apart before the links leading to it.
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        it->in->Disconnect();
        it->out->Disconnect();
    }
    made.clear();
}

} // namespace platform::dshow
