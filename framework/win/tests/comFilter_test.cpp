/*
 * Checks com_filter, the holder of one DirectShow filter, which either borrows a filter or owns it
 * through two references, and the default interface identifiers of the com_ holders. Reference
 * counts read by refsOf tell borrowing from owning, so the numbers in these tests follow from who
 * holds what at that moment. Pins are searched on test filters built with chosen pin lists, and a
 * real filter graph is created where a name or a connection needs one.
 */
#include "framework/win/com_filter.h"

#include "framework/core/str.h"
#include "framework/win/com_.h"
#include "platform/com/dataObject.h"
#include "platform/com/typeInfo.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/video.h"
#include "platform/com/apartment.h"
#include "platform/com/classes.h"
#include "platform/dshow/graph.h"
#include "platform/dshow/kit/comPtr.h"
#include "platform/dshow/kit/pinQueries.h"
#include "platform/dshow/tests/filters/countingSink.h"
#include "platform/dshow/tests/filters/filterClass.h"
#include "platform/dshow/tests/filters/testSource.h"
#include "tests/support/messageBoxes.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using platform::dshowkit::ComPtr;
using vtest::CountingSink;
using vtest::TestPin;
using vtest::TestSource;
using vwin::com_;
using vwin::com_filter;

namespace {

// Registered by the ownership test so that the holder can create a counting sink by class or by
// the text of the class.
const CLSID kSinkClass = {0x7E57C0DE, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x11}};

// The added reference is given back at once, so Release answers the count as it was before: an
// object held three times gives 3. The object must not be null.
ULONG refsOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// The pins keep the order of the list, and searching by number depends on it. The caller receives
// one reference and has to release it, which the tests leave to ComPtr.
TestSource* filterWith(std::initializer_list<TestPin> pins)
{
    TestSource::Options options;
    options.pins = pins;
    return TestSource::create(options);
}

class ComFilter : public ::testing::Test {
protected:
    // Creating the graph and the registered classes needs COM on the calling thread. Repeating the
    // call for the next test on the same thread just answers S_FALSE.
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
};

TEST_F(ComFilter, FindsPinsByNameOrByNumber)
{
    // Filter a: output "Output", input "In". Filter b: input "Output", output "1a".
    ComPtr<TestSource> a(filterWith({TestPin{u"Output"}, TestPin{u"In", PINDIR_INPUT}}));
    // Here the pin called "Output" is an input, which separates matching by name from matching by
    // direction; "1a" begins like a number but has to be taken as a name.
    ComPtr<TestSource> b(filterWith({TestPin{u"Output", PINDIR_INPUT}, TestPin{u"1a"}}));
    const struct {
        const char* row;
        IBaseFilter* filter;
        const char16_t* name;
        // A bit set: 1 admits inputs, 2 outputs and 3 both.
        int directions;
        const char16_t* found; // null: no pin
        // Compared only when a pin is expected; in the rows with a null name the value has no
        // effect.
        PIN_DIRECTION direction;
    } rows[] = {
        {"empty name: the first output", a.get(), u"", 2, u"Output", PINDIR_OUTPUT},
        {"null name: the first output", a.get(), nullptr, 2, u"Output", PINDIR_OUTPUT},
        {"empty name: the first input", a.get(), u"", 1, u"In", PINDIR_INPUT},
        {"1 among inputs: the input after the output", a.get(), u"1", 1, u"In", PINDIR_INPUT},
        {"1 among outputs: none from position 1 on", a.get(), u"1", 2, nullptr, PINDIR_INPUT},
        {"0x1 among both: the second pin", a.get(), u"0x1", 3, u"In", PINDIR_INPUT},
        {"0 among both: the first pin", a.get(), u"0", 3, u"Output", PINDIR_OUTPUT},
        {"a number past the pins", a.get(), u"99", 3, nullptr, PINDIR_INPUT},
        {"0x alone is a name", a.get(), u"0x", 3, nullptr, PINDIR_INPUT},
        {"Output among outputs", a.get(), u"Output", 2, u"Output", PINDIR_OUTPUT},
        {"Output among inputs of a", a.get(), u"Output", 1, nullptr, PINDIR_INPUT},
        {"Output when only an input has that name", b.get(), u"Output", 2, nullptr, PINDIR_INPUT},
        {"the input named Output", b.get(), u"Output", 1, u"Output", PINDIR_INPUT},
        {"1a is a name", b.get(), u"1a", 2, u"1a", PINDIR_OUTPUT},
        {"1a among inputs", b.get(), u"1a", 1, nullptr, PINDIR_INPUT},
        {"names are exact", b.get(), u"1A", 2, nullptr, PINDIR_INPUT},
        {"1 among outputs of b", b.get(), u"1", 2, u"1a", PINDIR_OUTPUT},
    };
    // A number is a position in the whole pin list, counted from 0, and the search goes on from
    // there to the first pin of an admitted direction. For filter a, "1" among inputs starts at
    // "In" and takes it; among outputs it starts there too, finds no output behind it and gives
    // none, although "Output" stands at 0.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        com_filter holder(row.filter);
        // The found pin comes with a reference, which the ComPtr takes over and releases after the
        // row.
        ComPtr<IPin> pin(holder.findPin(row.name, row.directions));
        if (!row.found) {
            EXPECT_FALSE(pin);
            continue;
        }
        ASSERT_TRUE(pin);
        EXPECT_EQ(platform::dshowkit::pinName(pin.get()), row.found);
        EXPECT_EQ(platform::dshowkit::directionOf(pin.get()), row.direction);
    }
    com_filter empty;
    EXPECT_EQ(empty.findPin(u"", 3), nullptr);
}

TEST_F(ComFilter, BorrowedFilterKeepsItsReferences)
{
    ComPtr<CountingSink> sink(CountingSink::create());
    // Measured before a holder exists, so the comparisons below show whether borrowing left the
    // count as it was.
    const ULONG before = refsOf(sink.get());
    {
        com_filter borrowed(sink.get());
        EXPECT_TRUE(borrowed.initialized());
        EXPECT_TRUE(borrowed.borrowed());
        // A borrowing holder has just the filter pointer; the separate object pointer belongs to
        // the owning form.
        EXPECT_EQ(borrowed.unknown(), nullptr);
        // Copying and assigning a borrowing holder must yield borrowing holders as well. If one of
        // them released on destruction without having taken a reference, the count after the block
        // would be too low.
        com_filter copy(borrowed);
        com_filter assigned;
        assigned = copy;
        ComPtr<IPin> pin(copy.findPin(u"", 1));
        EXPECT_TRUE(pin);
        EXPECT_EQ(static_cast<IBaseFilter*>(assigned), static_cast<IBaseFilter*>(sink.get()));
    }
    EXPECT_EQ(refsOf(sink.get()), before);
    {
        com_filter borrowed(sink.get());
        borrowed.destroy();
        EXPECT_FALSE(borrowed.initialized());
    }
    EXPECT_EQ(refsOf(sink.get()), before) << "destroying a borrowed holder releases nothing";
}

TEST_F(ComFilter, OwnedFilterIsHeldTwiceAndLetGo)
{
    vtest::FilterClass sinks(kSinkClass, [] { return CountingSink::create(); });
    ASSERT_TRUE(sinks.registered());
    com_filter holder;
    ASSERT_TRUE(holder.create(kSinkClass));
    EXPECT_FALSE(holder.borrowed());
    ASSERT_NE(holder.unknown(), nullptr);
    IBaseFilter* filter = holder;
    // A reference of the test's own lets the filter outlive the holder, so its count can still be
    // read after close.
    filter->AddRef();
    EXPECT_EQ(refsOf(filter), 3u) << "the object pointer, the filter pointer and ours";
    {
        com_filter copy(holder);
        // Two references of the original, two of the copy and the test's one make 5. The copy's
        // two go at the end of this block, and close then drops the original's two, leaving 1.
        EXPECT_EQ(refsOf(filter), 5u) << "a copy takes references of its own";
    }
    holder.close();
    EXPECT_FALSE(holder.initialized());
    EXPECT_EQ(refsOf(filter), 1u);

    ASSERT_TRUE(holder.ref(filter));
    EXPECT_EQ(refsOf(filter), 3u);
    // Raises the count to 4, two of them the test's. destroy, unlike close, releases until nothing
    // is left, so the filter pointer must not be used after that call.
    filter->AddRef();
    holder.destroy();
    EXPECT_FALSE(holder.initialized());
    EXPECT_EQ(holder.unknown(), nullptr);
    // Released until none was left: ours went too.

    EXPECT_FALSE(holder.ref(nullptr));
    ComPtr<IMemAllocator> allocator;
    // Creating the allocator directly first shows that its class works. The holder's failure below
    // then comes from the missing filter interface, not from the creation.
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                               allocator.outVoid()),
              S_OK);
    EXPECT_FALSE(holder.create(CLSID_MemoryAllocator)) << "an object that is no filter";
    EXPECT_FALSE(holder.ref(allocator.get()));

    char16_t text[40] = {};
    StringFromGUID2(kSinkClass, text, 40);
    EXPECT_TRUE(holder.createS(text));
    EXPECT_TRUE(holder.initialized());
    // Both pointers are saved before clear, which forgets them without releasing; afterwards the
    // holder could not supply them.
    IBaseFilter* made = holder;
    IUnknown* object = holder.unknown();
    holder.clear();
    EXPECT_FALSE(holder.initialized());
    EXPECT_EQ(holder.unknown(), nullptr);
    // Cleared, not released: the references are the caller's now.
    EXPECT_EQ(made->Release(), 1u);
    // The second of the two references the holder had taken; the count of 0 shows that there were
    // no others.
    EXPECT_EQ(object->Release(), 0u);
}

TEST_F(ComFilter, ComparesItsNameInTheGraph)
{
    com_filter empty;
    // Without a filter there is no name to compare, so even the empty text is unequal. That
    // differs from a filter outside a graph, whose name is empty and equals it.
    EXPECT_EQ(empty.compareName(u"x"), -1);
    EXPECT_FALSE(empty == u"");
    EXPECT_FALSE(empty == u"x");
    EXPECT_TRUE(empty != u"");
    vcore::str name;
    EXPECT_FALSE(empty.getName(name));

    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.outVoid()),
              S_OK);
    ComPtr<CountingSink> sink(CountingSink::create());
    com_filter holder(sink.get());
    EXPECT_EQ(holder.compareName(u""), 0) << "outside a graph the name is empty";
    ASSERT_EQ(graph->AddFilter(sink.get(), u"middle"), S_OK);
    // The sign tells where the argument stands relative to the filter's own name: "a" comes before
    // "middle" and gives -1, "z" gives 1. Capitals sort before small letters, so "Middle" gives
    // -1; a longer text with the same start gives 1, a shorter one -1, and null counts as smaller.
    const struct {
        const char16_t* other;
        int order;
    } rows[] = {{u"middle", 0}, {u"a", -1}, {u"z", 1}, {u"Middle", -1}, {u"middle2", 1}, {u"midd", -1}, {nullptr, -1}};
    for (const auto& row : rows)
        EXPECT_EQ(holder.compareName(row.other), row.order);
    EXPECT_TRUE(holder == u"middle");
    EXPECT_TRUE(holder != u"Middle");
    ASSERT_TRUE(holder.getName(name));
    EXPECT_EQ(std::u16string(name.getWCStr()), u"middle");
    // A filter's information carries a reference to its graph, which whoever asks has to release.
    // One missed release in the comparisons or in getName would leave the count above 1.
    EXPECT_EQ(refsOf(graph.get()), 1u) << "the graph reference of the filter information was released";
}

TEST_F(ComFilter, DisconnectsThisSideOfItsPins)
{
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.outVoid()),
              S_OK);
    ComPtr<TestSource> source(TestSource::create());
    ComPtr<CountingSink> sink(CountingSink::create());
    ASSERT_EQ(graph->AddFilter(source.get(), u"source"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.get(), u"sink"), S_OK);
    com_filter holder(source.get());
    ComPtr<IPin> out(holder.findPin(u"Output", 2));
    // The sink is the only other filter in the graph, so rendering joins the source's output to
    // it.
    ASSERT_EQ(graph->Render(out.get()), S_OK);
    // Each pin of a connection keeps its own record of the partner, and this clears the records on
    // the holder's filter alone. Taking a connection apart fully therefore needs the call on both
    // filters, as the last lines show.
    holder.disconnectPins();
    EXPECT_FALSE(platform::dshowkit::isConnected(out.get()));
    com_filter sinkHolder(sink.get());
    ComPtr<IPin> in(sinkHolder.findPin(u"Input", 1));
    EXPECT_TRUE(platform::dshowkit::isConnected(in.get())) << "the other side keeps its half";
    sinkHolder.disconnectPins();
    EXPECT_FALSE(platform::dshowkit::isConnected(in.get()));
}

TEST_F(ComFilter, ShowsItsPropertyFrameUntilItIsClosed)
{
    ComPtr<TestSource> source(TestSource::create());
    com_filter holder(source.get());
    // The frame is modal: a user closes it from outside, once it shows.
    std::atomic<bool> shown{false};
    // showProperties does not return until the frame is closed, so the closing has to come from a
    // second thread started before the call.
    std::thread user([&] {
        HWND frame = nullptr;
        // Polls for a window with the caption passed to showProperties. If none appears in time
        // the thread ends and shown stays false, which the last check reports.
        if (!vtest::waitFor([&] { return (frame = vtest::findMessageBox(u"Source")) != nullptr; }))
            return;
        shown = true;
        platform::inbound::closeRequested(frame);
    });
    EXPECT_TRUE(holder.showProperties(u"Source", 10, 10, nullptr));
    // Joined before the flag is read, so the other thread has finished writing it and no longer
    // uses the test's locals.
    user.join();
    EXPECT_TRUE(shown);
}

// The holders the DV library and the framework keep, each asking for its own interface.
TEST(ComHolderInstances, AskForTheirInterfaceByDefault)
{
    // These holders are empty temporaries: the identifier follows from the interface type, so it
    // can be asked without an object.
    EXPECT_EQ(com_<IDataObject>().iid(), IID_IDataObject);
    EXPECT_EQ(com_<IVideoWindow>().iid(), IID_IVideoWindow);
    EXPECT_EQ(com_<IDispatch>().iid(), IID_IDispatch);
    EXPECT_EQ(com_<IEnumPins>().iid(), IID_IEnumPins);
    EXPECT_EQ(com_<IRunningObjectTable>().iid(), IID_IRunningObjectTable);
    EXPECT_EQ(com_<IMoniker>().iid(), IID_IMoniker);
    EXPECT_EQ(com_<IEnumFilters>().iid(), IID_IEnumFilters);
    EXPECT_EQ(com_<ICreateDevEnum>().iid(), IID_ICreateDevEnum);
    EXPECT_EQ(com_<IEnumMoniker>().iid(), IID_IEnumMoniker);
    EXPECT_EQ(com_<ICaptureGraphBuilder2>().iid(), IID_ICaptureGraphBuilder2);
    EXPECT_EQ(com_<IPin>().iid(), IID_IPin);
    EXPECT_EQ(com_<IPropertyBag>().iid(), IID_IPropertyBag);
    EXPECT_EQ(com_<IBindCtx>().iid(), IID_IBindCtx);
    EXPECT_EQ(com_<ITypeInfo>().iid(), IID_ITypeInfo);
    // The deinterlace control is asked for by the text the DV library gives.
    IID deinterlace = GUID_NULL;
    // The parsed text must equal the declared constant, so a wrong digit in either would show
    // here. The result starts as GUID_NULL and cannot match by accident if parsing fails.
    ASSERT_EQ(IIDFromString(u"{a215fb8d-13c2-4f7f-993c-003d6271a459}", &deinterlace), S_OK);
    EXPECT_EQ(deinterlace, IID_IVMRDeinterlaceControl9);
    CLSID mixer = GUID_NULL;
    ASSERT_EQ(CLSIDFromString(u"{51B4ABF3-748F-4E3B-A276-C828330E926A}", &mixer), S_OK);
    EXPECT_EQ(mixer, CLSID_VideoMixingRenderer9);
}

} // namespace
