/*
 * Exercises the DV input and output pins, first against a scripted peer or by direct calls, then
 * in real filter graphs. A connection starts at the output pin, which offers types to its peer
 * and, once one is taken, looks for the peer's sample input and announces its allocator; samples
 * then go to that input, and an input pin passes them to its registered sink. Much of the checking
 * is by reference count, so each interface a call hands out has to be released before the counts
 * are compared.
 */
#include "fenrow/dv/dvAlloc.h"
#include "fenrow/dv/dvInputPin.h"
#include "fenrow/dv/dvOutputPin.h"
#include "fenrow/dv/tests/dvTestFilters.h"
#include "fenrow/dv/tests/scriptedPin.h"
#include "platform/com/classes.h"
#include "platform/com/oleauto.h"
#include "platform/dshow/graph.h"
#include "platform/dshow/tests/filters/countingSink.h"
#include "platform/dshow/tests/filters/testSource.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

using dvtest::scriptedPin;
using dvtest::created;
using dvtest::sinkFilter;
using dvtest::sourceFilter;

namespace {

constexpr GUID kOwn = MEDIASUBTYPE_dvsd; // the source's own type
// Passed to Connect as the caller's wish; it differs from the source's own type so that the list
// of offers shows which was tried.
constexpr GUID kProposed = MEDIASUBTYPE_UYVY;

// The caller owns the reference that comes back and must release it. When the interface is missing
// the result is null, since p starts out null.
template <typename T>
T* queried(IUnknown* object)
{
    void* p = nullptr;
    object->QueryInterface(platform::InterfaceId<T>::value(), &p);
    return static_cast<T*>(p);
}

// ConnectedTo adds a reference to the peer it returns. It is dropped here at once, or the exact
// reference counts in the negotiation test would be off by one.
bool connected(IPin* pin)
{
    IPin* peer = nullptr;
    const HRESULT hr = pin->ConnectedTo(&peer);
    if (peer)
        peer->Release();
    return hr == S_OK;
}

} // namespace

TEST(DvOutputPin, Negotiation)
{
    // accepted and queryAccept script the peer; result and offered are what the output pin must
    // then answer and the types it must have tried, in order.
    struct Row {
        const char* name;
        bool propose;
        std::vector<GUID> accepted;
        HRESULT queryAccept;
        HRESULT result;
        std::vector<GUID> offered;
    };
    // The proposal is tried first and the source's own type second, and the first acceptance ends
    // the search. In ProposalRefusedOwnTaken the peer takes only kOwn, so it sees kProposed, then
    // kOwn, and the connection succeeds.
    const Row rows[] = {
        {"ProposalTaken", true, {kProposed, kOwn}, S_OK, S_OK, {kProposed}},
        {"ProposalRefusedOwnTaken", true, {kOwn}, VFW_E_TYPE_NOT_ACCEPTED, S_OK, {kProposed, kOwn}},
        {"NoProposalOwnTaken", false, {kOwn}, VFW_E_TYPE_NOT_ACCEPTED, S_OK, {kOwn}},
        // A refusal stands, whatever QueryAccept would have said: no half connection.
        {"RefusedButQueryAcceptAccepts", true, {}, S_OK, VFW_E_TYPE_NOT_ACCEPTED, {kProposed, kOwn}},
        {"RefusedEverywhere", true, {}, VFW_E_TYPE_NOT_ACCEPTED, VFW_E_TYPE_NOT_ACCEPTED, {kProposed, kOwn}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sourceFilter* source = sourceFilter::create();
        scriptedPin::script s;
        s.acceptedSubtypes = row.accepted;
        s.queryAccept = row.queryAccept;
        scriptedPin* peer = scriptedPin::create(s);
        AM_MEDIA_TYPE proposal{};
        proposal.majortype = MEDIATYPE_Video;
        proposal.subtype = kProposed;
        vvideo::dvOutputPin* out = source->pin();
        EXPECT_EQ(out->Connect(peer, row.propose ? &proposal : nullptr), row.result);
        // Checked before the second Connect below, which may offer types again.
        EXPECT_EQ(peer->offered, row.offered);
        EXPECT_EQ(connected(out), SUCCEEDED(row.result));
        EXPECT_EQ(peer->notifications, SUCCEEDED(row.result) ? 1 : 0);
        // Three references are the test's own, the connected pin and its sample input. After a
        // refusal only the test's own may be left.
        EXPECT_EQ(peer->references(), SUCCEEDED(row.result) ? 3u : 1u) << "the peer and its sample input held";
        // A connected pin turns down a second Connect; one that was refused is free to try again
        // and gets the same refusal.
        EXPECT_EQ(out->Connect(peer, nullptr), SUCCEEDED(row.result) ? VFW_E_ALREADY_CONNECTED : row.result);
        EXPECT_EQ(out->Disconnect(), SUCCEEDED(row.result) ? S_OK : S_FALSE);
        EXPECT_EQ(peer->references(), 1u);
        // In DirectShow Disconnect breaks only the pin's own end, so the peer has to be
        // disconnected separately.
        peer->Disconnect();
        peer->Release();
        source->Release();
    }
}

TEST(DvOutputPin, AllocatorAndDeliveryToAScriptedPeer)
{
    dvtest::comThread com;
    sourceFilter* source = sourceFilter::create();
    vvideo::dvOutputPin* out = source->pin();
    EXPECT_EQ(out->Connect(nullptr, nullptr), E_POINTER);

    IMemAllocator* allocator = created<IMemAllocator>(CLSID_MemoryAllocator);
    ASSERT_NE(allocator, nullptr);
    // Set before Connect, because the pin announces its allocator while it connects.
    out->setMem(allocator);
    scriptedPin::script s;
    s.acceptedSubtypes = {kOwn};
    // The peer refuses what it receives, so sendSample must pass the failure on as false even
    // though the connection stands.
    s.receive = VFW_E_WRONG_STATE;
    scriptedPin* peer = scriptedPin::create(s);
    ASSERT_EQ(out->Connect(peer, nullptr), S_OK);
    EXPECT_EQ(peer->allocator, allocator) << "announced at connection";
    EXPECT_FALSE(out->sendSample(nullptr)) << "the peer's refusal";
    IMediaSample* samples[2] = {};
    out->sendSamples(samples, 2);
    // One sample from sendSample and two from sendSamples make three; the peer counts them
    // although it refuses them. The null samples are enough, since only the calls are counted.
    EXPECT_EQ(peer->samples, 3);
    out->Disconnect();
    EXPECT_FALSE(out->sendSample(nullptr)) << "no peer";
    EXPECT_EQ(out->Run(), S_OK);
    // Starts as stopped, so Running can only have been written by GetState after the pin's Run.
    FILTER_STATE state = State_Stopped;
    source->GetState(0, &state);
    EXPECT_EQ(state, State_Running) << "the pin runs its filter";
    out->setMem(nullptr);
    // A count of 0 after the test's own Release shows that neither the pin nor the disconnected
    // peer still holds the allocator.
    EXPECT_EQ(allocator->Release(), 0u) << "the pin let the allocator go";

    // A peer without a sample input connects and gets nothing.
    s.sampleInput = false;
    s.receive = S_OK;
    scriptedPin* plain = scriptedPin::create(s);
    ASSERT_EQ(out->Connect(plain, nullptr), S_OK);
    EXPECT_TRUE(connected(out));
    EXPECT_FALSE(out->sendSample(nullptr));
    EXPECT_EQ(plain->notifications, 0);
    // The source is released while still connected to plain; each peer then drops its own end
    // before its last reference goes.
    source->Release();
    plain->Disconnect();
    plain->Release();
    peer->Disconnect();
    peer->Release();
}

TEST(DvPins, QueriesOfUnconnectedPins)
{
    sinkFilter* sink = sinkFilter::create();
    sourceFilter* source = sourceFilter::create();
    vvideo::dvInputPin* in = sink->pin();
    vvideo::dvOutputPin* out = source->pin();

    AM_MEDIA_TYPE type;
    // An unconnected pin still answers S_OK here, the input pin with an empty type and the output
    // pin with the one it would offer.
    ASSERT_EQ(in->ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(type.majortype, GUID_NULL) << "never connected: an empty type";
    EXPECT_EQ(type.pbFormat, nullptr);
    ASSERT_EQ(out->ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(vvideo::dvMediaType(&type).frameSize(), 144000u) << "the output pin's own type";
    // ConnectionMediaType gave the caller a block of its own, which must be freed; the empty type
    // from the input pin had none.
    vvideo::clearMediaType(type);
    EXPECT_EQ(in->ConnectionMediaType(nullptr), E_POINTER);

    // A pointer that is neither null nor valid, so the null expected below proves that the pin
    // writes its result even when it fails.
    IPin* peer = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(in->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer, nullptr);
    EXPECT_EQ(out->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(in->Disconnect(), S_FALSE);
    EXPECT_EQ(out->Disconnect(), S_FALSE);

    PIN_DIRECTION direction;
    in->QueryDirection(&direction);
    EXPECT_EQ(direction, PINDIR_INPUT);
    out->QueryDirection(&direction);
    EXPECT_EQ(direction, PINDIR_OUTPUT);
    PIN_INFO info{};
    ASSERT_EQ(in->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.pFilter, static_cast<IBaseFilter*>(sink));
    EXPECT_EQ(std::u16string(info.achName), u"In");
    // QueryPinInfo adds a reference to the filter it names, and the caller has to give it back.
    info.pFilter->Release();
    LPWSTR id = nullptr;
    ASSERT_EQ(out->QueryId(&id), S_OK);
    EXPECT_EQ(std::u16string(id), u"Out");
    // QueryId allocates the string with the COM task allocator, and the caller frees it.
    CoTaskMemFree(id);

    // Starts at 7 so that the expected 0 has to be written by the call. A null array with a count
    // asks only for the number of connections.
    ULONG count = 7;
    EXPECT_EQ(in->QueryInternalConnections(nullptr, &count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(in->QueryInternalConnections(nullptr, nullptr), E_POINTER);
    // By the DirectShow convention E_NOTIMPL here means that every input is connected to every
    // output, whereas the input pin answers with an explicit count of none.
    EXPECT_EQ(out->QueryInternalConnections(nullptr, &count), E_NOTIMPL);
    IEnumMediaTypes* types = nullptr;
    EXPECT_EQ(out->EnumMediaTypes(&types), E_NOTIMPL);
    EXPECT_EQ(out->QueryAccept(nullptr), S_OK);
    IMemAllocator* allocator = reinterpret_cast<IMemAllocator*>(1);
    EXPECT_EQ(in->GetAllocator(&allocator), VFW_E_NO_ALLOCATOR);
    EXPECT_EQ(in->ReceiveCanBlock(), S_FALSE);

    void* face = nullptr;
    ASSERT_EQ(in->QueryInterface(IID_IMemInputPin, &face), S_OK);
    static_cast<IMemInputPin*>(face)->Release();
    // Only the input pin takes samples, so only it may hand out IMemInputPin.
    EXPECT_EQ(out->QueryInterface(IID_IMemInputPin, &face), E_NOINTERFACE);
    sink->Release();
    source->Release();
}

TEST(DvInputPin, KeepsItsFilterAlive)
{
    sinkFilter* sink = sinkFilter::create();
    vvideo::dvInputPin* in = sink->pin();
    // The pin's AddRef counts on its filter, so the filter now has two references and the Release
    // below leaves 1.
    in->AddRef();
    EXPECT_EQ(sink->Release(), 1u) << "the pin's reference holds the filter";
    FILTER_STATE state;
    EXPECT_EQ(sink->GetState(0, &state), S_OK);
    in->Release(); // the filter goes, and the pin with it (sanitizer build)
}

TEST(DvInputPin, ConnectionsAndSamplesThroughAGraph)
{
    dvtest::comThread com;
    IGraphBuilder* graph = created<IGraphBuilder>(CLSID_FilterGraph);
    ASSERT_NE(graph, nullptr);
    vtest::TestSource::Options options;
    options.delivery = vtest::TestSource::Delivery::Frames;
    options.frames = 20;
    options.period = 10000;
    vtest::TestSource* source = vtest::TestSource::create(options);
    sinkFilter* sink = sinkFilter::create();
    graph->AddFilter(source, u"source");
    graph->AddFilter(sink, u"sink");
    IEnumPins* pins = nullptr;
    // The enumerator and the pin it returns each carry a reference; the pin's is kept until the
    // end of the test, when out is released.
    source->EnumPins(&pins);
    IPin* out = nullptr;
    ULONG fetched = 0;
    pins->Next(1, &out, &fetched);
    pins->Release();

    // The sink refuses the type first: nothing changes; then it takes it.
    sink->acceptMajor = MEDIATYPE_Audio;
    // The refusal is tried twice, through the graph and by calling the pin directly, and neither
    // may notify the sink or leave the pin connected.
    EXPECT_TRUE(FAILED(graph->ConnectDirect(out, sink->pin(), nullptr)));
    vvideo::dvMediaType video;
    video.initDVType(144000, true);
    EXPECT_EQ(sink->pin()->ReceiveConnection(out, &video), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(sink->pin()->QueryAccept(&video), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(sink->connects, 0);
    EXPECT_FALSE(connected(sink->pin()));
    sink->acceptMajor = MEDIATYPE_Video;
    ASSERT_EQ(graph->ConnectDirect(out, sink->pin(), nullptr), S_OK);
    EXPECT_EQ(sink->connects, 1);
    EXPECT_EQ(sink->pin()->type().subtype, MEDIASUBTYPE_dvsd);
    // The null type does not matter here: a pin that is already connected refuses before it looks
    // at the type.
    EXPECT_EQ(sink->pin()->ReceiveConnection(out, nullptr), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(sink->pin()->QueryAccept(&sink->pin()->type()), S_OK);

    IMediaControl* control = queried<IMediaControl>(graph);
    ASSERT_EQ(control->Run(), S_OK);
    // The graph delivers while the test goes on, so the counts are waited for. Twenty frames
    // numbered from 0 end with 19, and the end of the stream is waited for separately.
    EXPECT_TRUE(vtest::waitFor([&] { return sink->received >= 20; }, std::chrono::seconds(10)));
    EXPECT_EQ(sink->lastNumber, 19);
    EXPECT_TRUE(vtest::waitFor([&] { return sink->completes >= 1; }, std::chrono::seconds(10)));
    // Stopped before anything is released, so that no delivery is still running while the filters
    // are taken apart.
    control->Stop();
    control->Release();
    out->Release();
    graph->Release();
    source->Release();
    sink->Release();
}

TEST(DvInputPin, SampleHandOverAndAllocator)
{
    dvtest::comThread com;
    sinkFilter* sink = sinkFilter::create();
    vvideo::dvInputPin* in = sink->pin();
    vvideo::dvAlloc alloc;
    // Three buffers of 64 bytes; all three samples are taken at once and reused for each hand-over
    // until they are released at the end.
    ASSERT_TRUE(alloc.init(64, 3, 0, 1));
    IMediaSample* samples[3] = {};
    for (IMediaSample*& s : samples)
        ASSERT_TRUE(alloc.getSample(&s, -1, -1));

    // Starts at 9, so that the 3 and the later zeros must come from the pin.
    LONG processed = 9;
    EXPECT_EQ(in->ReceiveMultiple(samples, 3, &processed), S_OK);
    EXPECT_EQ(processed, 3);
    sink->refuseSamples = true;
    // The call succeeds even when the sink refuses: only processed tells the caller, so a refusal
    // does not look like a failed stream to the upstream pin.
    EXPECT_EQ(in->ReceiveMultiple(samples, 3, &processed), S_OK);
    EXPECT_EQ(processed, 0) << "refused samples are not counted";
    EXPECT_EQ(in->Receive(samples[0]), S_OK) << "whatever the sink says";
    sink->refuseSamples = false;
    in->unregisterSink();
    EXPECT_EQ(in->ReceiveMultiple(samples, 3, &processed), S_OK);
    EXPECT_EQ(processed, 0) << "no sink";
    in->Receive(samples[0]);
    // Still the three of the first batch; neither the refused samples nor those sent without a
    // sink were counted.
    EXPECT_EQ(sink->received, 3);
    in->registerSink(sink);
    EXPECT_EQ(in->ReceiveMultiple(samples, 0, nullptr), S_OK);
    EXPECT_EQ(in->EndOfStream(), S_OK);
    EXPECT_EQ(sink->completes, 1);

    // The announced allocator is held and handed out; its properties answer the requirements.
    IMemAllocator* allocator = created<IMemAllocator>(CLSID_MemoryAllocator);
    // Two buffers of 100 bytes, aligned to 1 and without a prefix. The values differ from the
    // zeroed requirements below, so they can only come from this allocator.
    ALLOCATOR_PROPERTIES want{2, 100, 1, 0};
    ALLOCATOR_PROPERTIES got{};
    allocator->SetProperties(&want, &got);
    EXPECT_EQ(in->NotifyAllocator(allocator, TRUE), S_OK);
    EXPECT_EQ(sink->allocators, 1);
    IMemAllocator* held = nullptr;
    ASSERT_EQ(in->GetAllocator(&held), S_OK);
    EXPECT_EQ(held, allocator);
    // GetAllocator hands out a reference. Kept, it would spoil the final count of 0, which shows
    // that Disconnect released the pin's own.
    held->Release();
    ALLOCATOR_PROPERTIES requirements{};
    EXPECT_EQ(in->GetAllocatorRequirements(&requirements), S_OK);
    EXPECT_EQ(requirements.cBuffers, 2);
    EXPECT_EQ(requirements.cbBuffer, 100);
    EXPECT_EQ(in->GetAllocatorRequirements(nullptr), E_POINTER);

    // The unchecked Connect takes any peer and type; Disconnect lets the allocator go too.
    sourceFilter* source = sourceFilter::create();
    // Called without a type and still accepted, unlike ReceiveConnection, which asks the sink; the
    // sink is told of the connection all the same.
    EXPECT_EQ(in->Connect(source->pin(), nullptr), S_OK);
    EXPECT_EQ(sink->connects, 1);
    EXPECT_EQ(in->Connect(source->pin(), nullptr), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(in->Disconnect(), S_OK);
    EXPECT_EQ(in->GetAllocator(&held), VFW_E_NO_ALLOCATOR);
    EXPECT_EQ(allocator->Release(), 0u);

    // Released before alloc goes out of scope, as the samples belong to its pool.
    for (IMediaSample* s : samples)
        s->Release();
    source->Release();
    sink->Release();
}

TEST(DvOutputPin, DeliversToARealRenderer)
{
    dvtest::comThread com;
    IGraphBuilder* graph = created<IGraphBuilder>(CLSID_FilterGraph);
    ASSERT_NE(graph, nullptr);
    sourceFilter* source = sourceFilter::create();
    vtest::CountingSink* renderer = vtest::CountingSink::create(MEDIATYPE_Video);
    graph->AddFilter(source, u"source");
    graph->AddFilter(renderer, u"renderer");
    vvideo::dvAlloc alloc;
    ASSERT_TRUE(alloc.init(144000, 8, 0, 1));
    // The renderer is already in the graph, so Render can connect the source's pin to it.
    ASSERT_EQ(graph->Render(source->pin()), S_OK);
    EXPECT_TRUE(connected(source->pin()));
    IMediaControl* control = queried<IMediaControl>(graph);
    // SUCCEEDED rather than S_OK, because Run may answer S_FALSE while filters are still on their
    // way to the running state.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    for (int n = 0; n < 10; ++n) {
        IMediaSample* sample = nullptr;
        ASSERT_TRUE(alloc.getSample(&sample, -1, -1));
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // The first four bytes carry the frame number, which the renderer reports back through
        // lastFrame.
        std::memcpy(data, &n, 4);
        EXPECT_TRUE(source->pin()->sendSample(sample)) << n;
        // Gives up the test's reference on each turn, so the buffer can return to the pool as soon
        // as the renderer is done with it.
        sample->Release();
    }
    // Delivery and counting need not be finished when sendSample returns, so the last number, 9,
    // is read only after all ten samples have arrived.
    EXPECT_TRUE(vtest::waitFor([&] { return renderer->samples() >= 10; }, std::chrono::seconds(10)));
    EXPECT_EQ(renderer->lastFrame(), 9);
    control->Stop();
    control->Release();
    graph->Release();
    source->Release();
    renderer->Release();
}
