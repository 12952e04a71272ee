/*
 * Drives the capture graph builder over small graphs of test filters and checks which pins end up
 * connected. Each test hands the builder a graph, adds a camera with two output pins and whatever
 * filters should carry or take the stream, and calls RenderStream. The result is judged twice, by
 * the returned code and by asking the pins for their peers, because a failed call must also leave
 * no half-built path behind.
 */
#include "platform/dshow/tests/graphFixture.h"

#include "platform/dshow/errors.h"

namespace {

using vtest::ComPtr;
using vtest::CountingSink;
using vtest::PassThrough;
using vtest::TestPin;
using vtest::TestSource;

// A camera with a preview pin of video and a capture pin of interleaved DV.
TestSource::Options camera()
{
    TestSource::Options options;
    // The order counts: a search without category or type is expected to take the first pin,
    // Preview. The two pins also differ in major type, so asking for a capture pin of video
    // matches one half of each pin and must find neither.
    options.pins = {TestPin{u"Preview", PINDIR_OUTPUT, MEDIATYPE_Video, MEDIASUBTYPE_dvsd, PIN_CATEGORY_PREVIEW},
                    TestPin{u"Capture", PINDIR_OUTPUT, MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, PIN_CATEGORY_CAPTURE}};
    return options;
}

class CaptureGraphBuilder : public vtest::GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        // A fatal failure here keeps the test body from running, so the tests use the builder
        // without checking it.
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder2, builder.outVoid()),
                  S_OK);
    }

    ComPtr<ICaptureGraphBuilder2> builder;
};

TEST_F(CaptureGraphBuilder, FindsThePinByCategoryAndTypeAndRoutesItIntoTheSink)
{
    const struct {
        const char* name;
        const GUID* category;
        const GUID* type;
        HRESULT expected;
        const char16_t* connectedPin;
    } rows[] = {
        {"capture pin of interleaved DV", &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, S_OK, u"Capture"},
        {"preview pin of video", &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, S_OK, u"Preview"},
        {"no capture pin of video", &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, E_FAIL, nullptr},
        {"the first pin of any kind", nullptr, nullptr, S_OK, u"Preview"},
    };
    // Each row gets its own graph and builder: a builder refuses a second SetFiltergraph, and pins
    // connected by an earlier row would no longer be free.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<IGraphBuilder> g;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, g.outVoid()),
                  S_OK);
        ComPtr<ICaptureGraphBuilder2> b;
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder2, b.outVoid()),
                  S_OK);
        ASSERT_EQ(b->SetFiltergraph(g.get()), S_OK);
        ComPtr<TestSource> cam(TestSource::create(camera()));
        ComPtr<PassThrough> mid(PassThrough::create());
        ComPtr<CountingSink> snk(CountingSink::create());
        ASSERT_EQ(g->AddFilter(cam.get(), u"camera"), S_OK);
        ASSERT_EQ(g->AddFilter(mid.get(), u"middle"), S_OK);
        ASSERT_EQ(g->AddFilter(snk.get(), u"sink"), S_OK);

        // No intermediate filter is named, so the pass-through has to be found on the way to the
        // sink. For the first row the path is Capture to middle to sink, and Preview stays free.
        EXPECT_EQ(b->RenderStream(row.category, row.type, static_cast<IBaseFilter*>(cam.get()), nullptr, snk.get()),
                  row.expected);
        for (const char16_t* name : {u"Preview", u"Capture"}) {
            // The null check comes first because a string cannot be built from null. In the
            // failing row both names therefore expect no peer.
            const bool wanted = row.connectedPin && std::u16string(row.connectedPin) == name;
            EXPECT_EQ(peerFilter(cam.get(), name), wanted ? u"middle" : u"") << "graph order: the middle first";
        }
        EXPECT_EQ(peerFilter(mid.get(), u"Out"), row.connectedPin ? u"sink" : u"");
    }
}

TEST_F(CaptureGraphBuilder, LeavesNothingConnectedWhenTheSinkCannotBeReached)
{
    ASSERT_EQ(builder->SetFiltergraph(graph.get()), S_OK);
    EXPECT_EQ(builder->SetFiltergraph(graph.get()), E_UNEXPECTED);
    auto cam = add(TestSource::create(camera()), u"camera");
    auto mid = add(PassThrough::create(), u"middle");
    // A sink for audio cannot take the camera's stream, so the way to it fails only after the
    // middle filter has come into play.
    auto audio = add(CountingSink::create(MEDIATYPE_Audio), u"audio");
    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, static_cast<IBaseFilter*>(cam.get()),
                                    nullptr, audio.get()),
              VFW_E_CANNOT_CONNECT);
    EXPECT_FALSE(connected(cam.get(), u"Capture"));
    EXPECT_FALSE(connected(mid.get(), u"In"));

    // With the middle named as the intermediate, the path has two legs. The second fails after the
    // first could be made, so the first must be undone.
    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, static_cast<IBaseFilter*>(cam.get()),
                                    mid.get(), audio.get()),
              VFW_E_CANNOT_CONNECT);
    EXPECT_FALSE(connected(cam.get(), u"Capture")) << "the way into the intermediate filter went too";
}

TEST_F(CaptureGraphBuilder, WithoutASinkRendersAsTheGraphDoes)
{
    ASSERT_EQ(builder->SetFiltergraph(graph.get()), S_OK);
    auto cam = add(TestSource::create(camera()), u"camera");
    auto snk = add(CountingSink::create(), u"sink");
    const ComPtr<IPin> capture = pin(cam.get(), u"Capture");
    // The source is the pin itself here, so category and type are not needed to choose one.
    ASSERT_EQ(builder->RenderStream(nullptr, nullptr, capture.get(), nullptr, nullptr), S_OK);
    EXPECT_EQ(peerFilter(cam.get(), u"Capture"), u"sink");
    EXPECT_EQ(builder->RenderStream(nullptr, nullptr, capture.get(), nullptr, nullptr), E_FAIL)
        << "a connected pin is no source pin";
}

} // namespace
