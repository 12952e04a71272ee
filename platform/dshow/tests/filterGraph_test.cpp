/*
 * Exercises the filter graph through its COM interfaces: naming, connecting, clocks, states,
 * events, positions and teardown. Tests put small sources, pass-throughs and sinks into the
 * fixture's graph, let Render or ConnectDirect join their pins, then drive the graph and compare
 * what it answers with what the filters saw. The order in which filters are added matters, because
 * Render tries them in that order. Where a source delivers on its own thread, tests poll with
 * waitFor before they check results. Most keep their own references to the filters, so these can
 * still be examined after they leave the graph.
 */
#include "platform/dshow/tests/graphFixture.h"

#include "platform/dshow/errors.h"
#include "tests/support/waitFor.h"

#include <string>
#include <vector>

namespace {

using vtest::ComPtr;
using vtest::CountingSink;
using vtest::PassThrough;
using vtest::TestPin;
using vtest::TestSource;

// Adds to the shared fixture a list of filter names and a ready-made chain of three filters. The
// members hold references of their own beside the graph's, which lets a test look at the filters
// after the graph is gone.
class FilterGraph : public vtest::GraphTest {
protected:
    std::vector<std::u16string> names()
    {
        std::vector<std::u16string> out;
        ComPtr<IEnumFilters> list;
        EXPECT_EQ(graph->EnumFilters(list.out()), S_OK);
        IBaseFilter* f = nullptr;
        ULONG fetched = 0;
        // Next hands out a reference with each filter, which has to be released here; a leaked one
        // would keep the filter alive and upset tests that count references.
        while (list->Next(1, &f, &fetched) == S_OK) {
            out.push_back(platform::dshowkit::filterName(f));
            f->Release();
        }
        return out;
    }

    // A source of frames through a pass-through into a sink.
    void chain(TestSource::Options options)
    {
        // The middle filter must be added before the sink. Render tries filters in graph order, so
        // with the sink first the source would connect straight to it and leave the middle filter
        // out. A failed ASSERT in here ends only this helper, not the test that called it.
        source = add(TestSource::create(options), u"source");
        middle = add(PassThrough::create(), u"middle");
        sink = add(CountingSink::create(), u"sink");
        ASSERT_EQ(graph->Render(pin(source.get(), u"Output").get()), S_OK);
    }

    ComPtr<TestSource> source;
    ComPtr<PassThrough> middle;
    ComPtr<CountingSink> sink;
};

TEST_F(FilterGraph, KeepsFiltersInOrderWithUniqueNames)
{
    auto a = add(CountingSink::create(), u"sink");
    ComPtr<CountingSink> b(CountingSink::create());
    // VFW_S_DUPLICATE_NAME is a success code: the filter is added, but under a changed name. That
    // is why the exact value is compared and not just success.
    EXPECT_EQ(graph->AddFilter(b.get(), u"sink"), VFW_S_DUPLICATE_NAME);
    ComPtr<CountingSink> c(CountingSink::create());
    EXPECT_EQ(graph->AddFilter(c.get(), u"sink"), VFW_S_DUPLICATE_NAME);
    ComPtr<CountingSink> d(CountingSink::create());
    EXPECT_EQ(graph->AddFilter(d.get(), nullptr), S_OK);
    EXPECT_EQ(graph->AddFilter(d.get(), u"again"), E_INVALIDARG) << "a filter is in a graph once";
    // The second and third "sink" get 0001 and 0002, and the filter added without a name is called
    // "Filter". The refused second add of d has not renamed it to "again".
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"sink", u"sink 0001", u"sink 0002", u"Filter"}));

    ComPtr<IBaseFilter> found;
    ASSERT_EQ(graph->FindFilterByName(u"sink 0001", found.out()), S_OK);
    EXPECT_EQ(found.get(), static_cast<IBaseFilter*>(b.get()));
    EXPECT_EQ(graph->FindFilterByName(u"Sink", found.out()), VFW_E_NOT_FOUND) << "names are exact";

    ASSERT_EQ(graph->RemoveFilter(b.get()), S_OK);
    EXPECT_EQ(graph->RemoveFilter(b.get()), VFW_E_NOT_FOUND);
    EXPECT_EQ(platform::dshowkit::filterName(b.get()), u"") << "the filter left its graph";
    // Removing "sink 0001" closes no gap: "sink 0002" keeps its number, so names stay stable for
    // as long as a filter is in the graph.
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"sink", u"sink 0002", u"Filter"}));
}

TEST_F(FilterGraph, LongNamesKeepTheirNumberWithinTheLimit)
{
    const std::u16string longName(200, u'n');
    auto a = add(CountingSink::create(), longName.c_str());
    ComPtr<CountingSink> b(CountingSink::create());
    ASSERT_EQ(graph->AddFilter(b.get(), longName.c_str()), VFW_S_DUPLICATE_NAME);
    const std::vector<std::u16string> kept = names();
    ASSERT_EQ(kept.size(), 2u);
    // A name holds at most 127 characters, as FILTER_INFO has room for 128 with the terminator.
    // The duplicate is cut further to make room for its number: 122 letters, a space and four
    // digits are 127 again.
    EXPECT_EQ(kept[0], longName.substr(0, 127));
    EXPECT_EQ(kept[1], longName.substr(0, 122) + u" 0001");
}

// Render connects only to filters already in the graph, in graph order, and goes on through
// each filter it reached.
TEST_F(FilterGraph, RenderConnectsThroughTheFiltersOfTheGraph)
{
    const struct {
        const char* name;
        GUID sinkTakes; // GUID_NULL: anything
        bool withMiddle;
        HRESULT expected;
        // An empty string means the pin must be left unconnected. A null middleGoesTo means that
        // the row has no middle filter, so its output is not checked.
        const char16_t* outputGoesTo;
        const char16_t* middleGoesTo;
    } rows[] = {
        {"straight into the sink", GUID_NULL, false, S_OK, u"sink", nullptr},
        {"through the middle filter, added first", GUID_NULL, true, S_OK, u"middle", u"sink"},
        {"a middle filter whose output nothing takes", MEDIATYPE_Audio, true, VFW_S_PARTIAL_RENDER, u"middle", u""},
        {"nothing takes the source's output", MEDIATYPE_Audio, false, VFW_E_CANNOT_RENDER, u"", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row builds a graph of its own, so no filter or connection of an earlier row can be
        // picked up by Render.
        ComPtr<IGraphBuilder> g;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, g.outVoid()),
                  S_OK);
        ComPtr<TestSource> src(TestSource::create());
        ComPtr<PassThrough> mid(PassThrough::create());
        ComPtr<CountingSink> snk(CountingSink::create(row.sinkTakes));
        ASSERT_EQ(g->AddFilter(src.get(), u"source"), S_OK);
        // Added ahead of the sink, so that Render reaches it first even where the sink would take
        // the source's output directly.
        if (row.withMiddle) {
            ASSERT_EQ(g->AddFilter(mid.get(), u"middle"), S_OK);
        }
        ASSERT_EQ(g->AddFilter(snk.get(), u"sink"), S_OK);

        EXPECT_EQ(g->Render(pin(src.get(), u"Output").get()), row.expected);
        EXPECT_EQ(peerFilter(src.get(), u"Output"), row.outputGoesTo);
        if (row.middleGoesTo) {
            EXPECT_EQ(peerFilter(mid.get(), u"Out"), row.middleGoesTo);
        }
        ComPtr<IEnumFilters> list;
        ASSERT_EQ(g->EnumFilters(list.out()), S_OK);
        ULONG count = 0;
        IBaseFilter* f[4] = {};
        // Asks for four where at most three are expected, so that a filter added by Render would
        // show up in the count. Getting fewer than asked for is normal here, so the result is
        // ignored and count tells how many references to release.
        list->Next(4, f, &count);
        for (ULONG i = 0; i < count; ++i)
            f[i]->Release();
        EXPECT_EQ(count, row.withMiddle ? 3u : 2u) << "Render never adds a filter";
    }
}

TEST_F(FilterGraph, RenderRefusesWhatItCannotRender)
{
    auto src = add(TestSource::create(), u"source");
    auto snk = add(CountingSink::create(), u"sink");
    // Never added to the graph, so its pin is refused although it is a valid output.
    ComPtr<TestSource> stranger(TestSource::create());
    EXPECT_EQ(graph->Render(pin(stranger.get(), u"Output").get()), VFW_E_NOT_IN_GRAPH);
    EXPECT_EQ(graph->Render(pin(snk.get(), u"Input").get()), VFW_E_INVALID_DIRECTION);
    ASSERT_EQ(graph->Render(pin(src.get(), u"Output").get()), S_OK);
    EXPECT_EQ(graph->Render(pin(src.get(), u"Output").get()), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(graph->Render(nullptr), E_POINTER);
}

TEST_F(FilterGraph, ConnectDirectAnswersWhatThePinSays)
{
    auto src = add(TestSource::create(), u"source");
    auto audio = add(CountingSink::create(MEDIATYPE_Audio), u"audio");
    auto snk = add(CountingSink::create(), u"sink");
    ComPtr<CountingSink> stranger(CountingSink::create());
    const ComPtr<IPin> out = pin(src.get(), u"Output");
    // The refused attempts must leave the output free, or the valid connection further down would
    // fail.
    EXPECT_EQ(graph->ConnectDirect(out.get(), pin(audio.get(), u"Input").get(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_EQ(graph->ConnectDirect(out.get(), pin(stranger.get(), u"Input").get(), nullptr), VFW_E_NOT_IN_GRAPH);
    EXPECT_EQ(graph->ConnectDirect(pin(snk.get(), u"Input").get(), out.get(), nullptr), E_UNEXPECTED)
        << "an input pin connects nothing";
    ASSERT_EQ(graph->ConnectDirect(out.get(), pin(snk.get(), u"Input").get(), nullptr), S_OK);

    ASSERT_EQ(control->Run(0), S_OK);
    EXPECT_EQ(graph->Disconnect(out.get()), VFW_E_NOT_STOPPED);
    EXPECT_EQ(graph->RemoveFilter(snk.get()), VFW_E_NOT_STOPPED);
    ASSERT_EQ(control->Stop(), S_OK);
    // Disconnect clears only the pin it is given, so the sink still believes it is connected, and
    // a second call on the same output finds nothing to do and answers S_FALSE. A full separation
    // needs a call for each side.
    EXPECT_EQ(graph->Disconnect(out.get()), S_OK);
    EXPECT_TRUE(connected(snk.get(), u"Input")) << "the graph disconnects the side it is given";
    EXPECT_EQ(graph->Disconnect(out.get()), S_FALSE);
}

TEST_F(FilterGraph, RemovingAFilterDisconnectsBothSides)
{
    chain({});
    // Unlike Disconnect, RemoveFilter also clears the pins at the far ends: the source's output
    // and the sink's input are freed along with the middle filter's own.
    ASSERT_EQ(graph->RemoveFilter(middle.get()), S_OK);
    EXPECT_FALSE(connected(source.get(), u"Output"));
    EXPECT_FALSE(connected(sink.get(), u"Input"));
    EXPECT_FALSE(connected(middle.get(), u"In"));
}

TEST_F(FilterGraph, TakesTheSystemClockAtItsFirstPauseUnlessGivenOne)
{
    auto src = add(TestSource::create(), u"source");
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(control->GetSyncSource(clock.out()), S_OK);
    EXPECT_FALSE(clock) << "no clock before the first pause";
    ASSERT_EQ(control->Pause(), S_OK);
    ASSERT_EQ(control->GetSyncSource(clock.out()), S_OK);
    ASSERT_TRUE(clock);
    // Added after the clock was chosen, to show that the graph hands its clock to newcomers as
    // well as to the filters it had at the pause.
    auto late = add(CountingSink::create(), u"late");
    for (IBaseFilter* f : {static_cast<IBaseFilter*>(src.get()), static_cast<IBaseFilter*>(late.get())}) {
        ComPtr<IReferenceClock> own;
        ASSERT_EQ(f->GetSyncSource(own.out()), S_OK);
        EXPECT_EQ(own.get(), clock.get()) << "every filter has the graph's clock";
    }
    // The graph is still paused here, and the clock can only be changed while it is stopped.
    EXPECT_EQ(control->SetSyncSource(nullptr), VFW_E_NOT_STOPPED);
    ASSERT_EQ(control->Stop(), S_OK);
    // Setting null is a choice, unlike never having set a clock: the next Run must not fall back
    // to the system clock as the first Pause did.
    ASSERT_EQ(control->SetSyncSource(nullptr), S_OK);
    ASSERT_EQ(control->Run(0), S_OK);
    ASSERT_EQ(control->GetSyncSource(clock.out()), S_OK);
    EXPECT_FALSE(clock) << "no clock means none, also when running";
    ComPtr<IReferenceClock> own;
    ASSERT_EQ(src->GetSyncSource(own.out()), S_OK);
    EXPECT_FALSE(own);
}

TEST_F(FilterGraph, StateChangesReachEveryFilter)
{
    chain({});
    const auto states = [&] {
        std::vector<FILTER_STATE> out;
        for (IBaseFilter* f : {static_cast<IBaseFilter*>(source.get()), static_cast<IBaseFilter*>(middle.get()),
                               static_cast<IBaseFilter*>(sink.get())}) {
            FILTER_STATE s = State_Stopped;
            // A timeout of 0 doesn't wait, so the states have to be in place when the graph's call
            // returns.
            f->GetState(0, &s);
            out.push_back(s);
        }
        return out;
    };
    auto mediaControl = ComPtr<IMediaControl>::query(graph.get());
    ASSERT_EQ(mediaControl->Run(), S_OK);
    EXPECT_EQ(states(), std::vector<FILTER_STATE>(3, State_Running));
    OAFilterState state = 0;
    ASSERT_EQ(mediaControl->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    ASSERT_EQ(mediaControl->Pause(), S_OK);
    EXPECT_EQ(states(), std::vector<FILTER_STATE>(3, State_Paused));
    ASSERT_EQ(mediaControl->StopWhenReady(), S_OK);
    EXPECT_EQ(states(), std::vector<FILTER_STATE>(3, State_Stopped));
}

TEST_F(FilterGraph, CompletesOnceEveryRendererReportedItsEnd)
{
    TestSource::Options ends;
    ends.delivery = TestSource::Delivery::Frames;
    ends.frames = 5;
    auto finite = add(TestSource::create(ends), u"finite");
    auto endless = add(TestSource::create(), u"endless");
    auto first = add(CountingSink::create(), u"first");
    auto second = add(CountingSink::create(), u"second");
    // The finite source is rendered first and takes "first", the earlier of the two sinks. That
    // input is then occupied, so the endless source ends up at "second", which is checked because
    // the rest of the test depends on it.
    ASSERT_EQ(graph->Render(pin(finite.get(), u"Output").get()), S_OK);
    ASSERT_EQ(graph->Render(pin(endless.get(), u"Output").get()), S_OK);
    ASSERT_EQ(peerFilter(endless.get(), u"Output"), u"second");

    LONG code = 0;
    EXPECT_EQ(events->WaitForCompletion(0, &code), VFW_E_WRONG_STATE) << "a stopped graph never completes";
    ASSERT_EQ(control->Run(0), S_OK);
    // The sink counts its end only after it has reported it, so once the count is 1 the graph has
    // the report. The checks with a timeout of 0 below therefore can't pass merely by being early.
    ASSERT_TRUE(vtest::waitFor([&] { return first->endsOfStream() == 1; }));
    EXPECT_EQ(first->samples(), 5);
    // Frames are numbered from 0, so the last of five is 4.
    EXPECT_EQ(first->lastFrame(), 4);
    LONG_PTR p1 = 0;
    LONG_PTR p2 = 0;
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT) << "one renderer of two has ended";
    EXPECT_EQ(events->WaitForCompletion(0, &code), E_ABORT);

    // The second renderer reports its end by hand.
    auto eventSink = ComPtr<IMediaEventSink>::query(graph.get());
    // The report must name the renderer by its IBaseFilter pointer, the same form in which the
    // sinks report themselves.
    ASSERT_EQ(eventSink->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(second.get()))),
              S_OK);
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 10000), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(events->FreeEventParams(code, p1, p2), S_OK);
    // Reading the event from the queue does not undo completion: WaitForCompletion still succeeds,
    // while GetEvent finds no second EC_COMPLETE.
    ASSERT_EQ(events->WaitForCompletion(0, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT) << "completion is told once";
}

TEST_F(FilterGraph, OtherEventsPassStraightThrough)
{
    auto eventSink = ComPtr<IMediaEventSink>::query(graph.get());
    // A code other than EC_COMPLETE is not held back for other renderers. Both events are queued
    // although the graph never ran, and come out in the order they went in, with their parameters
    // unchanged.
    ASSERT_EQ(eventSink->Notify(0x55, 7, 8), S_OK);
    ASSERT_EQ(eventSink->Notify(EC_ERRORABORT, E_FAIL, 0), S_OK);
    LONG code = 0;
    LONG_PTR p1 = 0;
    LONG_PTR p2 = 0;
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, 0x55);
    EXPECT_EQ(p1, 7);
    EXPECT_EQ(p2, 8);
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, EC_ERRORABORT);
}

TEST_F(FilterGraph, PositionsComeFromTheSeekingFilters)
{
    TestSource::Options options;
    options.positions = TestSource::Positions::Seeking;
    options.frames = 10;
    auto src = add(TestSource::create(options), u"source");
    LONGLONG duration = 0;
    ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
    // Ten frames of 400000 units of 100 ns make 4000000 units, or 0.4 seconds.
    EXPECT_EQ(duration, 10 * 400000);
    LONGLONG position = 1200000;
    // AM_SEEKING_NoPositioning leaves the stop position alone, so it is still the full duration
    // when read back below.
    ASSERT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    LONGLONG current = 0;
    LONGLONG stop = 0;
    ASSERT_EQ(seeking->GetPositions(&current, &stop), S_OK);
    EXPECT_EQ(current, 1200000);
    EXPECT_EQ(stop, duration);
    auto position2 = ComPtr<IMediaPosition>::query(graph.get());
    REFTIME seconds = 0;
    ASSERT_EQ(position2->get_CurrentPosition(&seconds), S_OK);
    // IMediaPosition counts in seconds: 1200000 units of 100 ns are 0.12.
    EXPECT_DOUBLE_EQ(seconds, 0.12);
}

TEST_F(FilterGraph, WithoutSeekingFiltersThePositionIsTheRunningTime)
{
    auto src = add(TestSource::create(), u"source");
    LONGLONG value = 5;
    EXPECT_EQ(seeking->GetDuration(&value), E_NOTIMPL);
    EXPECT_EQ(seeking->SetPositions(&value, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              E_NOTIMPL);
    LONGLONG stop = 0;
    EXPECT_EQ(seeking->GetPositions(&value, &stop), E_NOTIMPL);
    ASSERT_EQ(seeking->GetCurrentPosition(&value), S_OK);
    EXPECT_EQ(value, 0) << "stopped";
    ASSERT_EQ(control->Run(0), S_OK);
    // The running time starts at 0, so the test polls until it has visibly moved; a single read
    // straight after Run could still give 0.
    ASSERT_TRUE(vtest::waitFor([&] { return seeking->GetCurrentPosition(&value) == S_OK && value > 0; }));
    ASSERT_EQ(control->Pause(), S_OK);
    LONGLONG paused = 0;
    ASSERT_EQ(seeking->GetCurrentPosition(&paused), S_OK);
    // Read twice in a row: if the clock still drove the position, the second value could be
    // larger.
    ASSERT_EQ(seeking->GetCurrentPosition(&value), S_OK);
    EXPECT_EQ(value, paused) << "the stream time stands while paused";
    ASSERT_EQ(control->Stop(), S_OK);
    ASSERT_EQ(seeking->GetCurrentPosition(&value), S_OK);
    EXPECT_EQ(value, 0);
    GUID other = TIME_FORMAT_MEDIA_TIME;
    // One changed bit makes a GUID that is no known time format, which must be refused.
    other.Data1 ^= 1;
    EXPECT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);
    EXPECT_EQ(seeking->SetTimeFormat(&other), E_INVALIDARG);
}

TEST_F(FilterGraph, AddSourceFilterOfAMissingFileAddsNothing)
{
    ComPtr<IBaseFilter> source;
    // This is the Win32 error 2, file not found, wrapped as an HRESULT. The cast is needed because
    // the literal is unsigned and HRESULT is signed.
    EXPECT_EQ(graph->AddSourceFilter(u"clip.dv", nullptr, source.out()), static_cast<HRESULT>(0x80070002u));
    EXPECT_FALSE(source);
    ComPtr<IEnumFilters> filters;
    ASSERT_EQ(graph->EnumFilters(filters.out()), S_OK);
    IBaseFilter* any = nullptr;
    ULONG fetched = 0;
    // S_FALSE for a single requested filter means the list is empty, so the failed call left no
    // half-added source behind.
    EXPECT_EQ(filters->Next(1, &any, &fetched), S_FALSE);
    EXPECT_EQ(graph->Abort(), S_OK);
}

TEST_F(FilterGraph, ReleasedWhileRunningStopsItsFilters)
{
    TestSource::Options options;
    options.delivery = TestSource::Delivery::Endless;
    // 10000 units are 1 ms, so the samples the test waits for arrive quickly and the source is
    // busy when the graph goes.
    options.period = 10000;
    chain(options);
    ASSERT_EQ(control->Run(0), S_OK);
    ASSERT_TRUE(vtest::waitFor([&] { return sink->samples() > 3; }));
    ASSERT_TRUE(source->streaming());

    // Each of these pointers keeps the graph alive, so all four must go before it is destroyed.
    // The checks that follow don't wait: stopping the filters and ending the delivery thread has
    // to be finished when the last reset returns.
    control.reset();
    events.reset();
    seeking.reset();
    graph.reset();
    EXPECT_FALSE(source->streaming()) << "the delivery thread ended with the graph";
    FILTER_STATE state = State_Running;
    ASSERT_EQ(source->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_FALSE(connected(source.get(), u"Output"));
    EXPECT_FALSE(connected(sink.get(), u"Input"));
    EXPECT_EQ(platform::dshowkit::filterName(sink.get()), u"");
    // One reference is left, the one held by the test's own member.
    EXPECT_EQ(source->references(), 1u) << "the graph let go of its filters";
}

// Here the graph holds the last references, so nothing can be examined afterwards. The test passes
// if teardown neither crashes nor hangs.
TEST_F(FilterGraph, ReleasedWhileRunningFreesFiltersNobodyElseHolds)
{
    TestSource::Options options;
    options.delivery = TestSource::Delivery::Endless;
    options.period = 10000;
    chain(options);
    ASSERT_EQ(control->Run(0), S_OK);
    ASSERT_TRUE(vtest::waitFor([&] { return sink->samples() > 3; }));
    // The filters go with the graph, their thread first (the sanitizer build checks).
    source.reset();
    middle.reset();
    sink.reset();
    // Delivery is still going on at this point. The last of these resets destroys the graph, which
    // has to stop the source's thread before it lets go of the filters that thread delivers to.
    control.reset();
    events.reset();
    seeking.reset();
    graph.reset();
}

} // namespace
