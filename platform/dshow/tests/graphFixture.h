#pragma once

// A filter graph of the platform for the tests, with the tests' filters.

#include "platform/com/apartment.h"
#include "platform/com/classes.h"
#include "platform/dshow/graph.h"
#include "platform/dshow/kit/comPtr.h"
#include "platform/dshow/kit/pinQueries.h"
#include "platform/dshow/tests/filters/countingSink.h"
#include "platform/dshow/tests/filters/passThrough.h"
#include "platform/dshow/tests/filters/testSource.h"

#include <gtest/gtest.h>

namespace vtest {

using platform::dshowkit::ComPtr;

class GraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.outVoid()),
                  S_OK);
        control = ComPtr<IMediaFilter>::query(graph.get());
        events = ComPtr<IMediaEventEx>::query(graph.get());
        seeking = ComPtr<IMediaSeeking>::query(graph.get());
    }

    // Adds `filter` (taking over the caller's reference) under `name`; the test keeps a
    // reference of its own in the returned pointer.
    template <typename F>
    ComPtr<F> add(F* filter, const char16_t* name)
    {
        ComPtr<F> kept(filter);
        EXPECT_EQ(graph->AddFilter(filter, name), S_OK) << "adding a filter";
        return kept;
    }

    static ComPtr<IPin> pin(IBaseFilter* filter, const char16_t* name)
    {
        ComPtr<IPin> p;
        EXPECT_EQ(filter->FindPin(name, p.out()), S_OK) << "a pin of that name";
        return p;
    }

    static bool connected(IBaseFilter* filter, const char16_t* name)
    {
        return platform::dshowkit::isConnected(pin(filter, name).get());
    }

    // The name of the filter the pin is connected to; empty when unconnected.
    static std::u16string peerFilter(IBaseFilter* filter, const char16_t* name)
    {
        ComPtr<IPin> peer;
        if (FAILED(pin(filter, name)->ConnectedTo(peer.out())) || !peer)
            return {};
        return platform::dshowkit::filterName(platform::dshowkit::ownerOf(peer.get()).get());
    }

    // Members are released in reverse: the graph goes last.
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaFilter> control;
    ComPtr<IMediaEventEx> events;
    ComPtr<IMediaSeeking> seeking;
};

} // namespace vtest
