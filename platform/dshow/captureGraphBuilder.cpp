// The capture graph builder: finds a capture device's pin by category and type and connects it
// by the graph's rule.

#include "platform/dshow/internal/classes.h"

#include "platform/dshow/internal/routing.h"
#include "platform/dshow/graph.h"
#include "platform/dshow/kit/pinQueries.h"
#include "platform/internal/comObject.h"

#include <mutex>
#include <new>

namespace platform::dshow {

namespace {

using dshowkit::ComPtr;
class CaptureGraphBuilder final : public platform::internal::ComObject<ICaptureGraphBuilder2> {
public:
    HRESULT SetFiltergraph(IGraphBuilder* graph) override
    {
        if (!graph)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(lock_);
        if (graph_)
            return E_UNEXPECTED;
        graph_ = ComPtr<IGraphBuilder>::ref(graph);
        return S_OK;
    }

    HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                         IBaseFilter* sink) override
    {
        if (!source)
            return E_POINTER;
        ComPtr<IGraphBuilder> graph;
        {
            std::lock_guard<std::mutex> guard(lock_);
            graph = graph_;
        }
        if (!graph)
            return E_UNEXPECTED;
        ComPtr<IPin> pin = sourcePin(category, type, source);
        if (!pin)
            return E_FAIL;
        if (!intermediate && !sink)
            return graph->Render(pin.get());

        const Graph snapshot = graphOf(graph.get());
        const GraphView& view = snapshot.view;
        std::vector<Link> made;
        if (intermediate && !routePin(view, pin.get(), intermediate, made))
            return VFW_E_CANNOT_CONNECT;
        if (!sink)
            return renderOutputs(graph.get(), intermediate);
        if (!intermediate)
            return routePin(view, pin.get(), sink, made) ? S_OK : VFW_E_CANNOT_CONNECT;
        for (const ComPtr<IPin>& out : dshowkit::pinsOf(intermediate))
            if (dshowkit::directionOf(out.get()) == PINDIR_OUTPUT && !dshowkit::isConnected(out.get()) &&
                routePin(view, out.get(), sink, made))
                return S_OK;
        // Nothing half done: the way into the intermediate filter goes as well.
        undoRoute(made);
        return VFW_E_CANNOT_CONNECT;
    }

private:

    // The first unconnected output pin of the source (or the source itself when it is a pin)
    // of the category and offering the major type, where they are given.
    static ComPtr<IPin> sourcePin(const GUID* category, const GUID* type, IUnknown* source)
    {
        const auto fits = [&](IPin* pin) {
            return dshowkit::directionOf(pin) == PINDIR_OUTPUT && !dshowkit::isConnected(pin) &&
                   (!category || dshowkit::pinCategory(pin) == *category) &&
                   (!type || dshowkit::offersMajorType(pin, *type));
        };
        if (auto pin = ComPtr<IPin>::query(source))
            return fits(pin.get()) ? pin : ComPtr<IPin>();
        auto filter = ComPtr<IBaseFilter>::query(source);
        for (const ComPtr<IPin>& pin : dshowkit::pinsOf(filter.get()))
            if (fits(pin.get()))
                return pin;
        return {};
    }

    // The graph's filters in graph order, held while a stream is rendered, connected through
    // the graph.
    struct Graph {
        std::vector<ComPtr<IBaseFilter>> filters;
        GraphView view;
    };

    static Graph graphOf(IGraphBuilder* graph)
    {
        Graph out;
        ComPtr<IEnumFilters> list;
        if (SUCCEEDED(graph->EnumFilters(list.out())) && list) {
            IBaseFilter* filter = nullptr;
            ULONG fetched = 0;
            while (list->Next(1, &filter, &fetched) == S_OK && fetched == 1)
                out.filters.emplace_back(filter);
        }
        for (const ComPtr<IBaseFilter>& f : out.filters)
            out.view.filters.push_back(f.get());
        out.view.connect = [graph](IPin* o, IPin* i) { return graph->ConnectDirect(o, i, nullptr); };
        return out;
    }

    // Renders the unconnected output pins of `filter` as the graph does.
    static HRESULT renderOutputs(IGraphBuilder* graph, IBaseFilter* filter)
    {
        HRESULT result = S_OK;
        for (const ComPtr<IPin>& out : dshowkit::pinsOf(filter)) {
            if (dshowkit::directionOf(out.get()) != PINDIR_OUTPUT || dshowkit::isConnected(out.get()))
                continue;
            if (graph->Render(out.get()) != S_OK)
                result = VFW_S_PARTIAL_RENDER;
        }
        return result;
    }

    std::mutex lock_;
    ComPtr<IGraphBuilder> graph_;
};

} // namespace

HRESULT createCaptureGraphBuilder(IUnknown*, REFIID iid, void** object)
{
    return platform::internal::createObject<CaptureGraphBuilder>(iid, object);
}

} // namespace platform::dshow
