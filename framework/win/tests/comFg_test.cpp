/*
 * Exercises com_fg, the holder of a filter graph, with test filters and test capture devices
 * created in the process: its lifetime and publication, adding and finding filters, joining and
 * rendering pins, transport, seeking and events. The fixture opens a graph with init(false) and
 * closes it with done(false); tests that need another mode or a second graph build a holder of
 * their own. A test first puts filters into the graph, then connects them, then runs it, because
 * each step works on what the previous one left there. Test filters stay referenced by the test as
 * well as by the graph, so their pins, samples and threads can still be examined after the graph
 * has let go of them.
 */
#include "framework/win/com_fg.h"

#include "framework/win/com_filter.h"
#include "framework/win/tests/recordingWindow.h"
#include "platform/com/apartment.h"
#include "platform/com/classes.h"
#include "platform/com/moniker.h"
#include "platform/dshow/errors.h"
#include "platform/dshow/kit/comPtr.h"
#include "platform/dshow/kit/pinQueries.h"
#include "platform/dshow/tests/filters/countingSink.h"
#include "platform/dshow/tests/filters/filterClass.h"
#include "platform/dshow/tests/filters/passThrough.h"
#include "platform/dshow/tests/filters/testDevice.h"
#include "platform/dshow/tests/filters/testSource.h"
#include "platform/sys/kernel.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using platform::dshowkit::ComPtr;
using vtest::CountingSink;
using vtest::PassThrough;
using vtest::TestDevice;
using vtest::TestPin;
using vtest::TestSource;
using vwin::com_fg;
using vwin::com_filter;

namespace {

// Under this class FilterClass registers the counting sink. It differs from the class of the same
// name in comFilter_test.cpp in its second field and last byte, so the two registrations cannot be
// mistaken for each other in one process.
const CLSID kSinkClass = {0x7E57C0DE, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x12}};

// Reads the count by taking one reference and giving it back: a count of 3 goes to 4 and Release
// answers 3. The object must not be null, and the answer leaves out the probe's own reference but
// includes those of the caller.
ULONG refsOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// The names the running object table publishes now.
std::vector<std::u16string> published()
{
    // If the table or its enumerator cannot be had, the list stays empty, so a caller sees "not
    // published" rather than an error.
    std::vector<std::u16string> out;
    ComPtr<IRunningObjectTable> table;
    ComPtr<IEnumMoniker> names;
    if (FAILED(GetRunningObjectTable(0, table.out())) || FAILED(table->EnumRunning(names.out())))
        return out;
    IMoniker* name = nullptr;
    ULONG fetched = 0;
    // Next answers S_OK only while it delivers the one name asked for; at the end it answers
    // S_FALSE and the loop stops.
    while (names->Next(1, &name, &fetched) == S_OK) {
        LPOLESTR text = nullptr;
        if (SUCCEEDED(name->GetDisplayName(nullptr, nullptr, &text))) {
            out.push_back(text);
            // The display name is allocated for the caller with the COM task allocator and has to
            // go back there; push_back has already made its own copy.
            CoTaskMemFree(text);
        }
        // Next hands over a reference with the moniker, so it is released whether or not its
        // display name could be read.
        name->Release();
    }
    return out;
}

// The name a graph is published under: its address's low 32 bits and the process id, eight
// lower-case hexadecimal digits each.
std::u16string registrationOf(const com_fg& fg)
{
    // The text takes 34 characters and a terminator, well within the buffer. A process id of
    // 0x1234 is printed as 00001234. The graph must still be held when this is called: after done
    // the holder's pointer is null and the name would be a different one.
    char text[64];
    std::snprintf(text, sizeof text, "!FilterGraph %08x pid %08x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(fg.gb())),
                  static_cast<unsigned>(GetCurrentProcessId()));
    // The text is plain ASCII, so widening it character by character gives the right UTF-16.
    return std::u16string(text, text + std::strlen(text));
}

// Enumerates the table anew on each call, so a test can ask before and after a change. The
// comparison is exact, including the letter case of the hexadecimal digits.
bool isPublished(const std::u16string& name)
{
    for (const std::u16string& n : published())
        if (n == name)
            return true;
    return false;
}

// Replaces just the pins and leaves the other options at their defaults, so such a source differs
// from a plain one by its pins alone.
TestSource::Options pinsNamed(std::initializer_list<TestPin> pins)
{
    TestSource::Options options;
    options.pins = pins;
    return options;
}

// Gives each test an open graph in the init(false) mode, which publishes the graph and leaves it
// without a clock, so runs do not wait on reference time.
class ComFg : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the bodies may use the graph's
    // interfaces without checking them.
    void SetUp() override { ASSERT_TRUE(fg.init(false)); }
    // Also runs after a test that has already called done itself, so done has to accept a holder
    // that is already empty.
    void TearDown() override { fg.done(false); }

    // Adds `filter` (taking over the caller's reference) under `name`; the test keeps its own.
    template <typename F>
    ComPtr<F> add(F* filter, const char16_t* name)
    {
        // The graph takes its own reference, while the returned pointer keeps the one the caller
        // got from create. A failed add is reported but the filter is still returned, so the
        // caller's later lines have an object to work on.
        EXPECT_TRUE(fg.add(filter, name));
        return ComPtr<F>(filter);
    }

    // The 3 asks for pins of both directions (1 is inputs, 2 is outputs), so the same helper
    // serves sources and sinks. The holder merely borrows the filter and leaves its count alone.
    static bool connected(IBaseFilter* filter, const char16_t* pin)
    {
        com_filter holder(filter);
        ComPtr<IPin> p(holder.findPin(pin, 3));
        return platform::dshowkit::isConnected(p.get());
    }

    // The timeout of 0 means no waiting for a state change to finish. The result starts as
    // stopped, so that is also the answer if the graph writes nothing.
    FILTER_STATE state()
    {
        FILTER_STATE s = State_Stopped;
        fg.media()->GetState(0, &s);
        return s;
    }

    com_fg fg;
};

// init(true) is the mode that leaves the graph unpublished and lets it choose a clock; registerFG
// then publishes it on request. The clock is examined after run because a graph without a chosen
// clock picks its default one when it starts.
TEST(ComFgLifetime, KeepsTheDefaultClockAndPublishesNothing)
{
    com_fg fg;
    EXPECT_FALSE(fg.initialized());
    ASSERT_TRUE(fg.init(true));
    ASSERT_TRUE(fg.initialized());
    EXPECT_NE(fg.media(), nullptr);
    EXPECT_NE(fg.ms(), nullptr);
    EXPECT_NE(fg.mp(), nullptr);
    EXPECT_NE(fg.event(), nullptr);
    EXPECT_EQ(fg.mc(), nullptr) << "the media control slot is never filled";
    EXPECT_FALSE(isPublished(registrationOf(fg)));
    ASSERT_TRUE(fg.run(0.0));
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(fg.media()->GetSyncSource(clock.out()), S_OK);
    EXPECT_TRUE(clock) << "the graph took the system clock";

    ASSERT_TRUE(fg.registerFG());
    EXPECT_TRUE(isPublished(registrationOf(fg)));
    fg.done(false);
    EXPECT_FALSE(fg.initialized());
}

TEST(ComFgLifetime, RunsWithoutAClockAndPublishesTheGraph)
{
    com_fg fg;
    ASSERT_TRUE(fg.init(false));
    // The name is taken while the graph is held, since it is built from the graph's address and
    // done clears that pointer.
    const std::u16string name = registrationOf(fg);
    EXPECT_TRUE(isPublished(name));
    ASSERT_TRUE(fg.run(0.0));
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(fg.media()->GetSyncSource(clock.out()), S_OK);
    EXPECT_FALSE(clock);

    IGraphBuilder* graph = fg.gb();
    // A reference of the test's own keeps the graph alive past done. When it is given back below,
    // a remaining count of 0 proves that the holder kept none.
    graph->AddRef();
    fg.done(false);
    EXPECT_FALSE(isPublished(name));
    EXPECT_EQ(fg.gb(), nullptr);
    EXPECT_EQ(fg.event(), nullptr);
    EXPECT_EQ(graph->Release(), 0u) << "every interface of the holder was released";
}

TEST(ComFgLifetime, ForgettingLeavesTheInterfacesAlone)
{
    com_fg fg;
    ASSERT_TRUE(fg.init(false));
    IGraphBuilder* graph = fg.gb();
    const std::u16string name = registrationOf(fg);
    // The count is taken while the graph is published, so it includes the running object table's
    // reference. That is why exactly one less is expected after done(true), which withdraws the
    // publication but keeps the holder's references.
    const ULONG before = refsOf(graph);
    fg.done(true);
    EXPECT_FALSE(fg.initialized());
    EXPECT_FALSE(isPublished(name)) << "the publication goes in any case";
    EXPECT_EQ(refsOf(graph), before - 1) << "only the table's reference went";
    // What the holder forgot is released here, as its owner would have to.
    while (graph->Release() > 0) {
    }
}

TEST_F(ComFg, AddsCaptureDevicesByPositionOrName)
{
    // Builds a factory for a given pin name: calling camera(u"usb") yields a function that creates
    // a source with one output called "usb". Finding that pin later shows which device a source
    // text picked.
    const auto camera = [](const char16_t* pin) {
        return [pin] { return TestSource::create(pinsNamed({TestPin{pin}})); };
    };
    // The three devices take positions 0, 1 and 2 in the order they are declared. The rows with
    // numbers depend on this: "input" means position 0, "input2" is the back camera, and
    // "input0x1" is the USB camera because hexadecimal is accepted.
    TestDevice front(CLSID_VideoInputDeviceCategory, u"test", u"front", u"Front camera", camera(u"front"));
    TestDevice usb(CLSID_VideoInputDeviceCategory, u"test", u"USB-2", u"USB camera", camera(u"usb"));
    TestDevice back(CLSID_VideoInputDeviceCategory, u"test", u"back", u"Back camera", camera(u"back"));
    EXPECT_EQ(com_fg::sourceCount(), 3u);

    // After the word "input", whose case does not matter, comes a position or, behind ':' or '#',
    // the beginning of a device name. An empty name takes the first device, "input_test:f" reaches
    // the front camera through one letter, and a position past the last device finds nothing.
    const struct {
        const char16_t* source;
        const char16_t* device; // the output pin of the device's filter; null: none found
    } rows[] = {
        {u"input", u"front"},      {u"input2", u"back"},     {u"input0x1", u"usb"},  {u"INPUT1", u"usb"},
        {u"input:usb", u"usb"},    {u"input#BACK", u"back"}, {u"input:", u"front"},  {u"input_test:f", u"front"},
        {u"input7", nullptr},      {u"input:none", nullptr}, {u"input-9", nullptr},  {u"clip.dv", nullptr},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.source, row.source + std::u16string(row.source).size()));
        com_filter filter;
        // Gives the twelve rows the names "device a" to "device l". They must differ, because
        // adding under a name already in the graph counts as a failure.
        const std::u16string name = u"device " + std::u16string(1, char16_t(u'a' + n++));
        ASSERT_EQ(fg.addSource(row.source, filter, name.c_str()), row.device != nullptr);
        if (!row.device) {
            EXPECT_FALSE(filter.initialized());
            continue;
        }
        ComPtr<IPin> pin(filter.findPin(row.device, 2));
        EXPECT_TRUE(pin) << "the device's own filter";
        EXPECT_TRUE(filter == name.c_str()) << "added under the name";
        EXPECT_FALSE(filter.borrowed());
    }
}

// Relies on the devices of other tests being gone: a TestDevice counts as present only during its
// own lifetime, so none may be left in a longer-lived object.
TEST_F(ComFg, WithoutDevicesThereIsNoSource)
{
    EXPECT_EQ(com_fg::sourceCount(), 0u);
    com_filter filter;
    EXPECT_FALSE(fg.addSource(u"input", filter, u"source"));
}

TEST_F(ComFg, AddsFiltersByFriendlyNameOrClass)
{
    TestDevice pass(CLSID_LegacyAmFilterCategory, u"sw", u"pass", u"Pass Through",
                    [] { return PassThrough::create(); });
    com_filter filter;
    ASSERT_TRUE(fg.addFriendly(u"pass through", filter)) << "the friendly name ignoring case";
    EXPECT_TRUE(filter == u"pass through");
    ComPtr<IPin> in(filter.findPin(u"In", 1));
    EXPECT_TRUE(in);
    com_filter other;
    // A friendly name has to match as a whole, unlike the device names behind "input:", where a
    // beginning is enough. A failed search leaves the holder empty.
    EXPECT_FALSE(fg.addFriendly(u"Pass", other));
    EXPECT_FALSE(other.initialized());

    // Has to stay in scope for the calls below, which create sinks through the class registry
    // rather than through this object.
    vtest::FilterClass sinks(kSinkClass, [] { return CountingSink::create(); });
    com_filter byClass;
    ASSERT_TRUE(fg.add(kSinkClass, byClass, u"sink"));
    // A class written as text has 38 characters with its braces and hyphens; with the terminator
    // 39 of the 40 places are used.
    char16_t text[40] = {};
    StringFromGUID2(kSinkClass, text, 40);
    com_filter byText;
    ASSERT_TRUE(fg.add(text, byText, u"sink 2"));
    com_filter duplicate;
    // The graph accepts the filter but answers with a success code other than S_OK, having changed
    // the name to "sink 0001". A caller that gets false here may therefore still have a filter in
    // the graph.
    EXPECT_FALSE(fg.add(text, duplicate, u"sink")) << "a name already in the graph is no S_OK";
    EXPECT_TRUE(duplicate == u"sink 0001") << "yet the filter is in the graph";
    ComPtr<IBaseFilter> found(fg.findFilter(u"sink 2"));
    EXPECT_EQ(found.get(), static_cast<IBaseFilter*>(byText));
    EXPECT_TRUE(fg.remove(byText));
    // The first removal took the filter out, so the second finds nothing to remove and fails; the
    // holder itself stays filled in between.
    EXPECT_FALSE(fg.remove(byText));
}

// A graph that counts the connections asked of it, around the holder's own graph.
class CountingGraph final : public IGraphBuilder {
public:
    // Keeps the pointer without a reference, so the inner graph must outlive this object.
    explicit CountingGraph(IGraphBuilder* inner) : inner_(inner) {}
    int connects = 0;

    // Interfaces asked for here come from the inner graph itself, so calls made through them are
    // not counted.
    HRESULT QueryInterface(REFIID iid, void** object) override { return inner_->QueryInterface(iid, object); }
    // The object lives on the test's stack, so the counts are fixed and Release destroys nothing,
    // however often the holder calls it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT AddFilter(IBaseFilter* f, LPCWSTR name) override { return inner_->AddFilter(f, name); }
    HRESULT RemoveFilter(IBaseFilter* f) override { return inner_->RemoveFilter(f); }
    HRESULT EnumFilters(IEnumFilters** list) override { return inner_->EnumFilters(list); }
    HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** f) override { return inner_->FindFilterByName(name, f); }
    // The one call that is counted. Render is passed on uncounted, since connections the graph
    // makes by itself do not come back through this object.
    HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override
    {
        ++connects;
        return inner_->ConnectDirect(out, in, type);
    }
    HRESULT Disconnect(IPin* pin) override { return inner_->Disconnect(pin); }
    HRESULT Render(IPin* out) override { return inner_->Render(out); }
    HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** f) override
    {
        return inner_->AddSourceFilter(file, name, f);
    }
    HRESULT Abort() override { return inner_->Abort(); }

private:
    IGraphBuilder* inner_;
};

// The holder with its graph builder seen through the counting graph.
class CountedFg : public com_fg {
public:
    // Swaps the builder alone; the holder's other interfaces still belong to the real graph.
    void countConnections(CountingGraph& counting) { _gb = &counting; }
    void restore(IGraphBuilder* graph) { _gb = graph; }
};

TEST(ComFgConnect, JoinsOnlyAnOutputPinToAnInputPin)
{
    CountedFg fg;
    ASSERT_TRUE(fg.init(true));
    IGraphBuilder* graph = fg.gb();
    ComPtr<TestSource> source(TestSource::create());
    ComPtr<CountingSink> first(CountingSink::create());
    ComPtr<CountingSink> second(CountingSink::create());
    ASSERT_TRUE(fg.add(source.get(), u"source"));
    ASSERT_TRUE(fg.add(first.get(), u"first"));
    ASSERT_TRUE(fg.add(second.get(), u"second"));
    // Installed after the filters are in the graph and removed before done. What lies between is
    // the connection logic, and its count starts at 0.
    CountingGraph counting(graph);
    fg.countConnections(counting);

    com_filter a(first.get());
    com_filter b(second.get());
    ComPtr<IPin> inA(a.findPin(u"Input", 1));
    ComPtr<IPin> inB(b.findPin(u"Input", 1));
    // Two input pins, a null pin and names that match no pin must be turned down by the holder
    // itself. The count below shows that none of the four calls reached the graph.
    EXPECT_FALSE(fg.connect(inA.get(), inB.get(), nullptr));
    EXPECT_FALSE(fg.connect(nullptr, inB.get(), nullptr));
    EXPECT_FALSE(fg.connect(source.get(), u"Nothing", first.get(), u"Input", nullptr));
    EXPECT_FALSE(fg.connect(source.get(), u"Output", first.get(), u"Nothing", nullptr));
    EXPECT_EQ(counting.connects, 0) << "the graph was never asked";

    // An empty pin name stands for the first pin of the direction needed, here the sink's input.
    EXPECT_TRUE(fg.connect(source.get(), u"Output", first.get(), u"", nullptr));
    EXPECT_EQ(counting.connects, 1);
    EXPECT_FALSE(fg.connect(source.get(), u"", second.get(), u"", nullptr)) << "already connected";
    EXPECT_TRUE(fg.disconnect(source.get(), u"Output", first.get(), u"Input"));
    EXPECT_FALSE(platform::dshowkit::isConnected(inA.get()));
    // A pin that is not found is skipped and does not make the call fail, whereas a null filter
    // does.
    EXPECT_TRUE(fg.disconnect(source.get(), u"Missing", first.get(), u"Missing")) << "nothing found, nothing failed";
    EXPECT_FALSE(fg.disconnect(nullptr, u"", first.get(), u""));
    // The real graph has to be back before done, which releases what the holder keeps; otherwise
    // that release would go to the counting object.
    fg.restore(graph);
    fg.done(false);
}

TEST_F(ComFg, RendersAPinIntoTheFilterGiven)
{
    // "Back" is an input pin, which lets the test check that renderPin looks at the pin's own
    // direction and then seeks the opposite one on the other filter.
    auto source = add(TestSource::create(pinsNamed({TestPin{u"Video"}, TestPin{u"Back", PINDIR_INPUT}})), u"source");
    auto audio = add(CountingSink::create(MEDIATYPE_Audio), u"audio");
    auto sink = add(CountingSink::create(), u"sink");
    auto upstream = add(TestSource::create(), u"upstream");

    // The refused attempt must leave "Video" unconnected, or the next line could not join it to
    // the other sink.
    EXPECT_FALSE(fg.renderPin(source.get(), u"Video", audio.get())) << "the audio sink takes no video";
    EXPECT_TRUE(fg.renderPin(source.get(), u"Video", sink.get()));
    EXPECT_TRUE(connected(sink.get(), u"Input"));
    EXPECT_TRUE(fg.renderPin(source.get(), u"Back", upstream.get())) << "an input pin takes an output of the other";
    EXPECT_TRUE(connected(upstream.get(), u"Output"));
    EXPECT_FALSE(fg.renderPin(source.get(), u"Missing", sink.get()));
    EXPECT_FALSE(fg.renderPin(nullptr, u"Video", sink.get()));
}

TEST_F(ComFg, RendersThroughTheGraphLeavingPinsNothingTakes)
{
    // One video and one audio output face a sink that accepts video alone. Without a target filter
    // the graph itself looks for a taker, so the audio pin has to fail and remain free.
    auto source = add(TestSource::create(pinsNamed({TestPin{u"Video"}, TestPin{u"Audio", PINDIR_OUTPUT,
                                                                                MEDIATYPE_Audio, MEDIASUBTYPE_PCM}})),
                      u"source");
    auto sink = add(CountingSink::create(MEDIATYPE_Video), u"sink");
    EXPECT_TRUE(fg.renderPin(source.get(), u"Video"));
    EXPECT_FALSE(fg.renderPin(source.get(), u"Audio")) << "nothing takes audio";
    EXPECT_FALSE(connected(source.get(), u"Audio"));
    EXPECT_FALSE(fg.renderPin(source.get(), u"Missing"));
}

TEST_F(ComFg, RenderSourceTakesOutputThenStream2ThenTheFirstOutput)
{
    // The pins are listed so that order alone would give the wrong result: in the first row
    // "Stream 1" stands first, yet "Output" is taken. In the last row the input "In" is passed
    // over and "Video", the first output, is chosen.
    const struct {
        const char* row;
        std::vector<TestPin> pins;
        const char16_t* rendered;
    } rows[] = {
        {"Output first", {TestPin{u"Stream 1"}, TestPin{u"Stream 2"}, TestPin{u"Output"}}, u"Output"},
        {"Stream 2 without Output", {TestPin{u"Stream 1"}, TestPin{u"Stream 2"}}, u"Stream 2"},
        {"else the first output", {TestPin{u"In", PINDIR_INPUT}, TestPin{u"Video"}, TestPin{u"Other"}}, u"Video"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        com_fg graph;
        ASSERT_TRUE(graph.init(true));
        TestSource::Options options;
        options.pins = row.pins;
        com_filter source;
        // The temporary pointer lets go of the source at the end of this statement; ref has taken
        // references by then, so the holder keeps the filter alive.
        ASSERT_TRUE(source.ref(static_cast<IBaseFilter*>(ComPtr<TestSource>(TestSource::create(options)).get())));
        ComPtr<CountingSink> sink(CountingSink::create());
        ASSERT_TRUE(graph.add(source, u"source"));
        ASSERT_TRUE(graph.add(sink.get(), u"sink"));
        ASSERT_TRUE(graph.renderSource(source));
        // Checks the outputs one by one, so a second pin connected by mistake is noticed as well
        // as the wrong one.
        for (const TestPin& pin : row.pins) {
            if (pin.direction == PINDIR_OUTPUT) {
                EXPECT_EQ(connected(source, pin.name.c_str()), pin.name == row.rendered);
            }
        }
        graph.done(false);
    }
    com_filter none;
    EXPECT_FALSE(fg.renderSource(none));
    auto sink = add(CountingSink::create(), u"lonely");
    com_filter onlyInput(sink.get());
    EXPECT_FALSE(fg.renderSource(onlyInput)) << "no output pin";
}

TEST_F(ComFg, RendersACaptureSourceIntoTheSink)
{
    // The preview pin stands first so that position cannot explain the choice of the capture pin.
    TestDevice camera(CLSID_VideoInputDeviceCategory, u"test", u"dv", u"DV camera", [] {
        return TestSource::create(pinsNamed(
            {TestPin{u"Preview", PINDIR_OUTPUT, MEDIATYPE_Video, MEDIASUBTYPE_dvsd, PIN_CATEGORY_PREVIEW},
             TestPin{u"Capture", PINDIR_OUTPUT, MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, PIN_CATEGORY_CAPTURE}}));
    });
    com_filter source;
    ASSERT_TRUE(fg.addSource(u"input", source, u"dvSource"));
    auto sink = add(CountingSink::create(), u"sink");
    ASSERT_TRUE(fg.renderCaptureSource(source, sink.get()));
    EXPECT_TRUE(connected(source, u"Capture")) << "the capture pin of interleaved DV comes first";
    EXPECT_FALSE(connected(source, u"Preview"));
    com_filter none;
    EXPECT_FALSE(fg.renderCaptureSource(none, sink.get()));
}

TEST_F(ComFg, FindsFiltersAndInterfaces)
{
    TestSource::Options seekable;
    seekable.positions = TestSource::Positions::Seeking;
    auto source = add(TestSource::create(seekable), u"dvPlayFilter");
    auto sink = add(CountingSink::create(), u"dvWindow");
    // Part of a name is enough and case is ignored: "window" finds "dvWindow". "dv" occurs in both
    // names, and the filter added first is expected.
    const struct {
        const char16_t* name;
        IBaseFilter* found;
    } rows[] = {
        {u"dvWindow", sink.get()}, {u"window", sink.get()}, {u"PLAY", source.get()}, {u"dv", source.get()},
        {u"renderer", nullptr},
    };
    for (const auto& row : rows) {
        ComPtr<IBaseFilter> found(fg.findFilter(row.name));
        EXPECT_EQ(found.get(), row.found);
    }
    ComPtr<IUnknown> seeking(fg.findInterface(IID_IMediaSeeking));
    // An object with several interfaces has several IUnknown addresses, so the expected pointer
    // goes through IMediaSeeking to name the same one the search returns.
    EXPECT_EQ(seeking.get(), static_cast<IUnknown*>(static_cast<IMediaSeeking*>(source.get())));
    EXPECT_EQ(ComPtr<IUnknown>(fg.findInterface(IID_IMediaPosition)).get(), nullptr);
}

TEST_F(ComFg, RunsPausesAndStops)
{
    EXPECT_FALSE(fg.stop()) << "a graph never run is not stopped by the holder";
    EXPECT_FALSE(fg.running()) << "without a media control the holder cannot tell";
    ASSERT_TRUE(fg.run(0.0));
    EXPECT_EQ(state(), State_Running);
    ASSERT_TRUE(fg.pause());
    EXPECT_EQ(state(), State_Paused);
    ASSERT_TRUE(fg.run(0.0));
    // The holder's stop depends on a flag set by run, not on the graph's state. It fails before
    // the first run and again once a stop has cleared the flag.
    ASSERT_TRUE(fg.stop());
    EXPECT_EQ(state(), State_Stopped);
    EXPECT_FALSE(fg.stop()) << "the running flag went with the first stop";
    ASSERT_TRUE(fg.run(2.5));
    EXPECT_EQ(state(), State_Running);
    EXPECT_TRUE(fg.stop());

    // A holder without a graph answers instead of touching missing interfaces: commands fail and
    // times are 0. finished is false here, although an open graph without positions says true.
    com_fg empty;
    EXPECT_FALSE(empty.run(0.0));
    EXPECT_FALSE(empty.pause());
    EXPECT_FALSE(empty.seek(1.0));
    EXPECT_EQ(empty.pos(), 0.0);
    EXPECT_EQ(empty.len(), 0.0);
    EXPECT_FALSE(empty.finished());
}

TEST_F(ComFg, SeeksInSeconds)
{
    TestSource::Options options;
    options.positions = TestSource::Positions::Seeking;
    options.frames = 4;
    // Periods are in units of 100 nanoseconds, so 10000000 is one second and four frames make a
    // length of 4.0. Seeking to 4.0 puts the position at the length, which is what finished
    // compares.
    options.period = 10000000; // a frame a second
    auto source = add(TestSource::create(options), u"source");
    EXPECT_DOUBLE_EQ(fg.len(), 4.0);
    EXPECT_DOUBLE_EQ(fg.pos(), 0.0);
    ASSERT_TRUE(fg.seek(2.0));
    EXPECT_DOUBLE_EQ(fg.pos(), 2.0);
    EXPECT_FALSE(fg.finished());
    ASSERT_TRUE(fg.seek(4.0));
    EXPECT_TRUE(fg.finished());
    ASSERT_TRUE(fg.reset());
    EXPECT_DOUBLE_EQ(fg.pos(), 0.0);
}

TEST_F(ComFg, LengthFallsBackToThePositionInterface)
{
    EXPECT_EQ(fg.len(), 0.0);
    EXPECT_FALSE(fg.seek(1.0)) << "nothing in the graph seeks";
    EXPECT_TRUE(fg.finished()) << "no positions: both count as 0";
    TestSource::Options options;
    // This source offers no seeking interface, so the length has to come from the position
    // interface: 5 frames of 0.04 s are 0.2 s.
    options.positions = TestSource::Positions::PositionOnly;
    options.frames = 5; // 0.2 s at 25 frames a second
    auto source = add(TestSource::create(options), u"source");
    EXPECT_DOUBLE_EQ(fg.len(), 0.2);
}

TEST_F(ComFg, TellsTheEventsOfTheStream)
{
    EXPECT_TRUE(fg.completed(0)) << "no event came: counts as completed";
    EXPECT_EQ(fg.getEvent(0), E_ABORT);
    EXPECT_EQ(fg.waitForCompletion(0), EC_ERRORABORT) << "a stopped graph";

    // Two separate streams are built. One delivers three frames and ends, the other delivers
    // nothing, so its renderer does not report an end and the graph holds back EC_COMPLETE until
    // the test reports it.
    TestSource::Options options;
    options.delivery = TestSource::Delivery::Frames;
    options.frames = 3;
    auto source = add(TestSource::create(options), u"source");
    auto idle = add(TestSource::create(), u"idle");
    auto sink = add(CountingSink::create(), u"sink");
    auto second = add(CountingSink::create(), u"second");
    ASSERT_TRUE(fg.renderPin(source.get(), u"Output"));
    ASSERT_TRUE(fg.renderPin(idle.get(), u"Output"));
    ASSERT_TRUE(fg.run(0.0));
    EXPECT_EQ(fg.waitForCompletion(100), EC_ERRORABORT) << "one renderer plays on";
    // The end of the stream arrives on the source's thread, so it is awaited rather than read at
    // once.
    ASSERT_TRUE(vtest::waitFor([&] { return sink->endsOfStream() == 1; }));
    EXPECT_EQ(sink->samples(), 3);

    auto events = ComPtr<IMediaEventSink>::query(fg.gb());
    events->Notify(0x77, 0, 0);
    // Stands in for the second renderer's report. With both renderers done the graph queues its
    // own EC_COMPLETE, behind the 0x77 sent before it.
    events->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(second.get())));
    // Takes the first event, 0x77, off the queue and answers false for it. waitForCompletion then
    // reports the completion without removing it, so getEvent still finds EC_COMPLETE and leaves
    // the queue empty for the last check.
    EXPECT_FALSE(fg.completed(10000)) << "the first event is another";
    EXPECT_EQ(fg.waitForCompletion(10000), EC_COMPLETE);
    EXPECT_EQ(fg.getEvent(10000), EC_COMPLETE);
    EXPECT_TRUE(fg.completed(0));
}

TEST_F(ComFg, CompletesAfterTheEndOfTheStream)
{
    TestSource::Options options;
    options.delivery = TestSource::Delivery::Frames;
    options.frames = 4;
    com_filter source;
    ASSERT_TRUE(source.ref(static_cast<IBaseFilter*>(ComPtr<TestSource>(TestSource::create(options)).get())));
    ASSERT_TRUE(fg.add(source, u"source"));
    auto middle = add(PassThrough::create(), u"middle");
    auto sink = add(CountingSink::create(), u"sink");
    ASSERT_TRUE(fg.renderSource(source));
    ASSERT_TRUE(fg.run(0.0));
    // Waiting leaves the completion event in the queue, which is why completed can still read it
    // on the next line.
    EXPECT_EQ(fg.waitForCompletion(10000), EC_COMPLETE);
    EXPECT_TRUE(fg.completed(10000));
    EXPECT_EQ(sink->samples(), 4);
    // Frames are numbered from 0, so the last of four is 3.
    EXPECT_EQ(sink->lastFrame(), 3);
}

TEST_F(ComFg, PostsToTheWindowWhenEventsAreQueued)
{
    vtest::RecordingWindow window(RECT{0, 0, 100, 100});
    ASSERT_TRUE(fg.registerNotify(window.hwnd(), 5));
    auto events = ComPtr<IMediaEventSink>::query(fg.gb());
    events->Notify(0x77, 1, 2);
    // The number given to registerNotify is added to WM_USER, so 5 arrives as WM_USER + 5; the
    // range asked for covers that message alone.
    const auto posted = [&] { return window.received(WM_USER + 5, WM_USER + 5); };
    ASSERT_TRUE(vtest::waitFor([&] { return !posted().empty(); }, vtest::kDefaultDeadline, [] {
        // The notification is posted, so the window sees it only when this thread takes it from
        // its queue and dispatches it. Without this loop the wait would run to its deadline.
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
    }));
    EXPECT_EQ(posted().front().lParam, reinterpret_cast<LPARAM>(&fg));
    EXPECT_EQ(fg.getEvent(0), 0x77) << "the event itself waits in the queue";

    com_fg none;
    EXPECT_FALSE(none.registerNotify(window.hwnd(), 5));
}

TEST_F(ComFg, ReleasedWhileRunningStopsItsThreads)
{
    TestSource::Options options;
    options.delivery = TestSource::Delivery::Endless;
    // The period of 10000 is one millisecond, so samples keep coming and the source is in the
    // middle of delivering when done is called.
    options.period = 10000;
    auto source = add(TestSource::create(options), u"source");
    auto sink = add(CountingSink::create(), u"sink");
    ASSERT_TRUE(fg.renderPin(source.get(), u"Output"));
    ASSERT_TRUE(fg.run(0.0));
    ASSERT_TRUE(vtest::waitFor([&] { return sink->samples() > 2; }));
    fg.done(false);
    // The test's own references keep source and sink alive after done, so they can be asked
    // whether the thread has ended and the pins have come apart.
    EXPECT_FALSE(source->streaming());
    const LONG samples = sink->samples();
    EXPECT_EQ(sink->samples(), samples);
    EXPECT_FALSE(connected(source.get(), u"Output"));
}

} // namespace
