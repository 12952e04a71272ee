/*
 * Checks what filters and the two enumerators answer: result codes, pointers cleared on failure,
 * and the references a caller has to give back. The filters come from create with one reference,
 * and each test releases it at the end. Pins and media types are read through enumerators that
 * hold at most 16 entries and keep a position, so the order of Next, Skip and Reset decides what
 * comes out. A clone starts from the beginning, while callers that ask the same input pin for its
 * media types share one position.
 */
#include "fenrow/dv/dvBaseFilter.h"
#include "fenrow/dv/dvEnumMediaTypes.h"
#include "fenrow/dv/dvEnumPins.h"
#include "fenrow/dv/tests/dvTestFilters.h"
#include "platform/com/classes.h"
#include "platform/com/oleauto.h"
#include "platform/dshow/graph.h"
#include "platform/sys/kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using dvtest::created;
using dvtest::sinkFilter;
using dvtest::sourceFilter;

namespace {

// Next gives out two allocations for a type, the structure and its format block. The block goes
// first, since its address is kept in the structure.
void freeType(AM_MEDIA_TYPE* type)
{
    vvideo::clearMediaType(*type);
    CoTaskMemFree(type);
}

} // namespace

TEST(DvBaseFilter, InterfacesStateAndClock)
{
    dvtest::comThread com;
    sinkFilter* filter = sinkFilter::create();
    struct Row {
        const char* name;
        const IID* iid;
        HRESULT hr;
    };
    const Row rows[] = {
        {"Unknown", &IID_IUnknown, S_OK},       {"Persist", &IID_IPersist, S_OK},
        {"MediaFilter", &IID_IMediaFilter, S_OK}, {"BaseFilter", &IID_IBaseFilter, S_OK},
        {"Pin", &IID_IPin, E_NOINTERFACE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts as a pointer that is not null, so the null expected for an unknown interface must
        // have been written by the call.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(filter->QueryInterface(*row.iid, &out), row.hr);
        if (row.hr == S_OK) {
            // The interfaces found all share one address, that of the filter as IBaseFilter.
            EXPECT_EQ(out, static_cast<IBaseFilter*>(filter));
            filter->Release();
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    EXPECT_EQ(filter->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // Starts as a state the new filter is not in, so State_Stopped can only come from the call.
    FILTER_STATE state = State_Running;
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    filter->Run(12345);
    filter->GetState(INFINITE, &state);
    EXPECT_EQ(state, State_Running);
    filter->Pause();
    filter->GetState(0, &state);
    EXPECT_EQ(state, State_Paused);
    EXPECT_EQ(filter->GetState(0, nullptr), E_POINTER);

    // The clock: one reference held while set, one more for each caller that asks.
    IReferenceClock* clock = created<IReferenceClock>(CLSID_SystemClock);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(filter->SetSyncSource(clock), S_OK);
    IReferenceClock* got = nullptr;
    EXPECT_EQ(filter->GetSyncSource(&got), S_OK);
    EXPECT_EQ(got, clock);
    got->Release();
    // AddRef returns the new count: the test's reference, the filter's and the one just added make
    // 3. The last is given back at once.
    EXPECT_EQ(clock->AddRef(), 3u) << "ours and the filter's";
    clock->Release();
    filter->SetSyncSource(nullptr);
    // No clock is still a success; `got` held the old pointer until now, so the null was written
    // here.
    EXPECT_EQ(filter->GetSyncSource(&got), S_OK);
    EXPECT_EQ(got, nullptr);
    // Only the test's reference was left, so the count falls to 0.
    EXPECT_EQ(clock->Release(), 0u) << "the filter let it go";
    EXPECT_EQ(filter->GetSyncSource(nullptr), E_POINTER);
    filter->Release();
}

TEST(DvBaseFilter, ClassIdentifiersArePerObject)
{
    sourceFilter* a = sourceFilter::create();
    sourceFilter* b = sourceFilter::create();
    CLSID ida{};
    CLSID idb{};
    ASSERT_EQ(a->GetClassID(&ida), S_OK);
    ASSERT_EQ(b->GetClassID(&idb), S_OK);
    // The identifier is made from the object's address, so two filters differ as long as both are
    // alive.
    EXPECT_NE(ida, idb);
    const unsigned char zeros[8] = {};
    EXPECT_EQ(std::memcmp(ida.Data4, zeros, 8), 0);
    uint64_t address = 0;
    // The first 8 bytes hold the address and the last 8, `Data4`, are zero.
    std::memcpy(&address, &ida, 8);
    EXPECT_EQ(address, reinterpret_cast<uintptr_t>(a));
    EXPECT_EQ(a->GetClassID(nullptr), E_POINTER);
    a->Release();
    b->Release();
}

TEST(DvBaseFilter, NameGraphAndPins)
{
    dvtest::comThread com;
    IGraphBuilder* graph = created<IGraphBuilder>(CLSID_FilterGraph);
    ASSERT_NE(graph, nullptr);
    sinkFilter* filter = sinkFilter::create();
    // Longer than the 128 characters of `achName`, so 127 are kept and the last place holds the
    // closing zero.
    const std::u16string name(200, u'n');
    // SUCCEEDED rather than S_OK, because AddFilter also has success codes of its own.
    ASSERT_TRUE(SUCCEEDED(graph->AddFilter(filter, name.c_str())));
    FILTER_INFO info{};
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(std::u16string(info.achName), name.substr(0, 127));
    void* asGraph = nullptr;
    // The graph is asked for the interface that `pGraph` has, because an object's interface
    // pointers need not be equal.
    graph->QueryInterface(IID_IFilterGraph, &asGraph);
    EXPECT_EQ(info.pGraph, asGraph);
    static_cast<IFilterGraph*>(asGraph)->Release();
    ASSERT_NE(info.pGraph, nullptr);
    // QueryFilterInfo adds a reference to the graph, and the caller has to release it.
    info.pGraph->Release();
    EXPECT_EQ(filter->QueryFilterInfo(nullptr), E_POINTER);

    // Pins are found only by enumeration.
    IPin* pin = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(filter->FindPin(u"In", &pin), VFW_E_NOT_FOUND);
    EXPECT_EQ(pin, nullptr);
    EXPECT_EQ(filter->FindPin(nullptr, &pin), E_POINTER);
    EXPECT_EQ(filter->FindPin(u"In", nullptr), E_POINTER);
    LPWSTR vendor = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(filter->QueryVendorInfo(&vendor), S_OK);
    EXPECT_EQ(vendor, nullptr);

    IEnumPins* pins = nullptr;
    ASSERT_EQ(filter->EnumPins(&pins), S_OK);
    // Refused even for a single pin, unlike the media type enumerator, which takes a null count.
    // The failed call does not move the position, so the next one still gets the first pin.
    EXPECT_EQ(pins->Next(1, &pin, nullptr), E_POINTER) << "the fetched count is required";
    ULONG fetched = 0;
    ASSERT_EQ(pins->Next(1, &pin, &fetched), S_OK);
    EXPECT_EQ(pin, static_cast<IPin*>(filter->pin()));
    pin->Release();
    pins->Release();

    // Leaving the graph: no graph, the empty name.
    graph->RemoveFilter(filter);
    filter->QueryFilterInfo(&info);
    EXPECT_EQ(info.pGraph, nullptr);
    EXPECT_EQ(info.achName[0], 0);
    graph->Release();
    filter->Release();

    vvideo::dvBaseFilter* bare = sourceFilter::create();
    IEnumPins* none = nullptr;
    // The qualified name calls the base class's own EnumPins and no override. Without pins it
    // still gives an enumerator, one that is empty.
    ASSERT_EQ(bare->vvideo::dvBaseFilter::EnumPins(&none), S_OK);
    EXPECT_EQ(none->Next(1, &pin, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    none->Release();
    bare->Release();
}

TEST(DvEnumPins, NextSkipCloneAndRoom)
{
    sourceFilter* a = sourceFilter::create();
    sourceFilter* b = sourceFilter::create();
    auto* e = new vvideo::dvEnumPins;
    ASSERT_TRUE(e->setPin(static_cast<IPin*>(a->pin())));
    ASSERT_TRUE(e->setPin(static_cast<IPin*>(b->pin())));
    EXPECT_FALSE(e->setPin(nullptr));
    // Any object may be offered; it is taken only if it has an IPin, and the enumerator itself has
    // none.
    EXPECT_FALSE(e->setPin(static_cast<IEnumPins*>(e))) << "no IPin";

    IPin* pins[3] = {};
    ULONG fetched = 9;
    struct Row {
        const char* name;
        bool reset;
        ULONG skip;
        ULONG n;
        HRESULT hr;
        ULONG fetched;
    };
    // The order of the rows matters: "AtTheEnd" does not reset and relies on "SkipOne" having left
    // the position behind the second pin.
    const Row rows[] = {
        {"AllAndMore", true, 0, 3, S_FALSE, 2},
        {"One", true, 0, 1, S_OK, 1},
        {"SkipPastTheEnd", true, 5, 1, S_FALSE, 0},
        {"SkipOne", true, 1, 1, S_OK, 1},
        {"AtTheEnd", false, 0, 1, S_FALSE, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.reset) {
            EXPECT_EQ(e->Reset(), S_OK);
        }
        // Skip reports success even when it goes past the end; the Next that follows is what shows
        // it, with S_FALSE and a count of 0.
        EXPECT_EQ(e->Skip(row.skip), S_OK) << "always";
        EXPECT_EQ(e->Next(row.n, pins, &fetched), row.hr);
        EXPECT_EQ(fetched, row.fetched);
        for (ULONG i = 0; i < fetched; ++i)
            pins[i]->Release();
    }
    EXPECT_EQ(e->Next(1, nullptr, &fetched), E_POINTER);

    IEnumPins* clone = nullptr;
    // The enumerator stands at its end by now, yet the clone gives both pins.
    ASSERT_EQ(e->Clone(&clone), S_OK);
    ASSERT_EQ(clone->Next(2, pins, &fetched), S_OK) << "from the start";
    EXPECT_EQ(pins[1], static_cast<IPin*>(b->pin()));
    pins[0]->Release();
    pins[1]->Release();
    clone->Release();
    EXPECT_EQ(e->Clone(nullptr), E_POINTER);
    // Two pins are in already, so 14 more make 16 and the next one is refused.
    for (int i = 2; i < 16; ++i)
        ASSERT_TRUE(e->setPin(static_cast<IPin*>(a->pin())));
    EXPECT_FALSE(e->setPin(static_cast<IPin*>(a->pin()))) << "16 at the most";
    void* asEnum = nullptr;
    EXPECT_EQ(e->QueryInterface(IID_IEnumPins, &asEnum), S_OK);
    // Two references are held, one from new and one from QueryInterface.
    e->Release();
    e->Release();
    a->Release();
    b->Release();
}

TEST(DvEnumMediaTypes, NextSkipCloneAndSharedPosition)
{
    vvideo::dvMediaType pal;
    // The second argument chooses the major type: true gives MEDIATYPE_Video, false
    // MEDIATYPE_Interleaved, which is how the two are told apart below.
    pal.initDVType(144000, true);
    vvideo::dvMediaType camera;
    camera.initDVType(120000, false);
    auto* e = new vvideo::dvEnumMediaTypes;
    ASSERT_TRUE(e->setType(pal));
    ASSERT_TRUE(e->setType(camera));

    AM_MEDIA_TYPE* types[3] = {};
    EXPECT_EQ(e->Next(1, nullptr, nullptr), E_POINTER);
    ASSERT_EQ(e->Next(1, types, nullptr), S_OK) << "the fetched count may be null";
    EXPECT_NE(types[0]->pbFormat, pal.pbFormat) << "a block of its own";
    EXPECT_EQ(vvideo::dvMediaType(types[0]).frameSize(), 144000u);
    freeType(types[0]);
    ULONG fetched = 0;
    // One of the two types is taken already, so a request for three gives the one left and
    // S_FALSE.
    EXPECT_EQ(e->Next(3, types, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(types[0]->majortype, MEDIATYPE_Interleaved);
    freeType(types[0]);

    struct Row {
        ULONG skip;
        HRESULT hr;
    };
    // With two types, skipping both already gives S_FALSE; S_OK is expected only where a type is
    // left to fetch.
    const Row rows[] = {{5, S_FALSE}, {2, S_FALSE}, {1, S_OK}, {0, S_OK}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.skip);
        e->Reset();
        EXPECT_EQ(e->Skip(row.skip), row.hr);
    }

    IEnumMediaTypes* clone = nullptr;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    ASSERT_EQ(clone->Next(2, types, &fetched), S_OK);
    freeType(types[0]);
    freeType(types[1]);
    clone->Release();
    for (int i = 2; i < 16; ++i)
        ASSERT_TRUE(e->setType(pal));
    EXPECT_FALSE(e->setType(pal));
    e->Release();

    // An input pin has one enumerator: a second caller goes on where the first stopped.
    sinkFilter* filter = sinkFilter::create();
    filter->pin()->addType(pal);
    filter->pin()->addType(camera);
    IEnumMediaTypes* first = nullptr;
    IEnumMediaTypes* second = nullptr;
    ASSERT_EQ(filter->pin()->EnumMediaTypes(&first), S_OK);
    ASSERT_EQ(first->Next(1, types, &fetched), S_OK);
    freeType(types[0]);
    ASSERT_EQ(filter->pin()->EnumMediaTypes(&second), S_OK);
    ASSERT_EQ(second->Next(1, types, &fetched), S_OK);
    EXPECT_EQ(types[0]->majortype, MEDIATYPE_Interleaved) << "the second type";
    freeType(types[0]);
    second->Reset();
    // The Reset made through `second` moved `first` back as well, so this is the first type again.
    ASSERT_EQ(first->Next(1, types, &fetched), S_OK);
    EXPECT_EQ(types[0]->majortype, MEDIATYPE_Video);
    freeType(types[0]);
    first->Release();
    second->Release();
    filter->Release();
}
