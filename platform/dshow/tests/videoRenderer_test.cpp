/*
 * Runs the two video renderers, the DV splitter and the DV decoder in real filter graphs and
 * checks return codes, the renderer's own record and the pixels on screen. The parameterised tests
 * lead the synthetic PAL camera through splitter and decoder into each renderer; the later ones
 * feed hand-made pictures or frames from a byte source, or play a DV file. Results are read in two
 * places: rendererRecord tells what reached the renderer's window object, captureWindow what was
 * painted. Host windows belong to the test's thread, so waits that involve them go through
 * pumpUntil, while waits on a record alone use plain waitFor.
 */
#include "platform/dshow/syntheticDv.h"
#include "platform/dshow/testRenderers.h"
#include "platform/dshow/tests/dvSupport.h"
#include "platform/dshow/tests/graphFixture.h"
#include "platform/dshow/video.h"
#include "platform/user/inbound.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

using platform::dshowkit::MediaType;
using vtest::ComPtr;
using vtest::DvDevicesGuard;

namespace {

// Empties the calling thread's queue without blocking. PeekMessageW also lets messages sent by
// other threads reach this thread's windows, which a plain sleep would not do.
void pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// Waits like vtest::waitFor, up to the default deadline, but passes it a step that keeps this
// thread's windows answering. Without that, a window of another thread that is a child of a test
// window could stall on a message to its parent.
bool pumpUntil(const std::function<bool()>& condition)
{
    return vtest::waitFor(condition, vtest::kDefaultDeadline, [] {
        // Emptied first, because the wait below wakes only for input that came after the queue was
        // last examined.
        pump();
        // With no handles given this sleeps until input arrives or 20 ms pass. The limit is needed
        // because the condition may turn true through another thread that posts nothing here.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        pump();
    });
}

// A top-level window of the test's thread that records the mouse messages it gets.
class HostWindow {
public:
    // The rectangle is in screen coordinates and is the window's outer edge. The tests pass
    // WS_POPUP without a border, so the client area has the same size and children are placed from
    // the same corner.
    HostWindow(RECT r, DWORD style)
    {
        // A function-local static registers the class once, however many hosts are made;
        // registering the same name again would fail.
        static const bool registered = [] {
            WNDCLASSW c{};
            c.lpfnWndProc = procedure;
            c.lpszClassName = u"vtest.videoHost";
            return RegisterClassW(&c) != 0;
        }();
        (void)registered;
        // The rectangle holds edges, so the size is a difference: {40, 40, 400, 328} gives a
        // window of 360 by 288.
        hwnd_ = CreateWindowExW(0, u"vtest.videoHost", u"host", style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, nullptr, this);
        // Messages sent during CreateWindowExW arrive before this line and find a null pointer, so
        // procedure just passes them on unrecorded.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // DestroyWindow works only on the thread that made the window, so a host has to go out of
    // scope on the thread that built it.
    ~HostWindow()
    {
        if (IsWindow(hwnd_))
            DestroyWindow(hwnd_);
    }
    HWND hwnd() const { return hwnd_; }
    // Hands out a copy made under the lock, so a caller can index it while further messages are
    // being recorded.
    std::vector<MSG> mouse() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return mouse_;
    }

private:
    static LRESULT procedure(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        // Mouse moves are left out because the system can send them without any action of the
        // test. Counting them would upset checks that expect the first two entries to be a button
        // press and its release.
        if (self && m >= WM_MOUSEFIRST && m <= WM_MOUSELAST && m != WM_MOUSEMOVE) {
            std::lock_guard<std::mutex> guard(self->lock_);
            // Only the window, the message and its two parameters are kept; time and cursor
            // position stay zero and must not be relied on.
            self->mouse_.push_back(MSG{h, m, w, l, 0, {}});
        }
        return DefWindowProcW(h, m, w, l);
    }

    HWND hwnd_ = nullptr;
    mutable std::mutex lock_;
    std::vector<MSG> mouse_;
};

struct RendererKind {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    CLSID clsid;
    const char16_t* pin;
};

// The two classes name their input pins differently, so the pin's name travels with the class id.
const RendererKind kRenderers[] = {
    {"VideoRenderer", CLSID_VideoRenderer, u"Input"},
    {"VideoMixingRenderer9", CLSID_VideoMixingRenderer9, u"VMR Input0"},
};

// ASSERT_EQ cannot be used in a function that returns a value, so a failed creation is recorded
// and an empty pointer comes back. A caller that goes on to use the filter has to test it, as
// buildDecodingGraph does.
ComPtr<IBaseFilter> create(const CLSID& clsid)
{
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.outVoid()), S_OK);
    return filter;
}

// A pin of the filter by name.
ComPtr<IPin> pinOf(IBaseFilter* filter, const char16_t* name)
{
    ComPtr<IPin> p;
    EXPECT_EQ(filter->FindPin(name, p.out()), S_OK);
    return p;
}

class Renderer : public vtest::GraphTest, public ::testing::WithParamInterface<RendererKind> {
protected:
    // Runs before the fixture's members are destroyed, so the graph is told to stop while the test
    // still holds its filters. The check covers a set-up that never obtained the control
    // interface.
    void TearDown() override
    {
        if (control)
            control->Stop();
    }

    // The synthetic PAL camera through the splitter and the decoder into the renderer.
    void buildDecodingGraph()
    {
        camera = vtest::bindDevice(CLSID_VideoInputDeviceCategory, u"@device:synthetic:pal");
        ASSERT_TRUE(camera);
        splitter = create(CLSID_DVSplitter);
        decoder = create(CLSID_DVVideoCodec);
        renderer = create(GetParam().clsid);
        ASSERT_TRUE(splitter && decoder && renderer);
        ASSERT_EQ(graph->AddFilter(camera.get(), u"dvSource"), S_OK);
        ASSERT_EQ(graph->AddFilter(splitter.get(), u"dvSplitter"), S_OK);
        ASSERT_EQ(graph->AddFilter(decoder.get(), u"dvDecode"), S_OK);
        ASSERT_EQ(graph->AddFilter(renderer.get(), u"dvWindow"), S_OK);
        // ConnectDirect puts no other filter in between, so the chain is exactly the four filters
        // added above. The null media type leaves the choice of type to the two pins.
        ASSERT_EQ(graph->ConnectDirect(pin(camera.get(), u"Output").get(), pin(splitter.get(), u"Input").get(),
                                       nullptr),
                  S_OK);
        ASSERT_EQ(graph->ConnectDirect(pin(splitter.get(), u"DVVidOut0").get(),
                                       pin(decoder.get(), u"XForm In").get(), nullptr),
                  S_OK);
        ASSERT_EQ(graph->ConnectDirect(pin(decoder.get(), u"XForm Out").get(),
                                       pin(renderer.get(), GetParam().pin).get(), nullptr),
                  S_OK);
        // Taken from the renderer itself and not from the graph, so the tests' calls go straight
        // to the filter under test.
        video = ComPtr<IVideoWindow>::query(renderer.get());
        ASSERT_TRUE(video);
    }

    // The number in the bar code of the renderer's latest picture. It is empty both when the
    // filter has no record and when the picture has no readable code, as before the first picture,
    // so callers wait for a value before they dereference it.
    std::optional<uint32_t> shownCode()
    {
        std::optional<platform::RendererRecord> r = platform::rendererRecord(renderer.get());
        return r ? platform::readDvBarCode(r->picture) : std::nullopt;
    }

    // Members are destroyed in reverse order, so the guard outlives the filter pointers declared
    // below it.
    DvDevicesGuard devices{"synthetic:pal"};
    ComPtr<IBaseFilter> camera, splitter, decoder, renderer;
    ComPtr<IVideoWindow> video;
};

TEST_P(Renderer, ShowsTheDecodedPictureInTheOwnersWindow)
{
    buildDecodingGraph();
    // WS_CLIPCHILDREN keeps the host's own painting off the area of the video window, which would
    // otherwise spoil the capture.
    HostWindow host({40, 40, 40 + 360, 40 + 288}, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    ASSERT_EQ(video->put_Owner(reinterpret_cast<OAHWND>(host.hwnd())), S_OK);
    ASSERT_EQ(video->put_WindowStyle(static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)), S_OK);
    ASSERT_EQ(video->put_Left(0), S_OK);
    ASSERT_EQ(video->put_Top(0), S_OK);
    ASSERT_EQ(video->put_Width(360), S_OK);
    ASSERT_EQ(video->put_Height(288), S_OK);
    ASSERT_EQ(video->put_Visible(1), S_OK);
    // Zero as the start time asks the graph to start as soon as it can.
    ASSERT_EQ(control->Run(0), S_OK);

    // The record: pictures shown in order, their bar codes rising.
    ASSERT_TRUE(pumpUntil([&] { return shownCode().has_value(); }));
    // Which number comes first does not matter. A later, higher one proves that pictures keep
    // moving, where a single reading would also pass with a frozen picture.
    const uint32_t early = *shownCode();
    ASSERT_TRUE(pumpUntil([&] { return shownCode() && *shownCode() > early; }));

    // The window: the picture stretched to half size, bar code, red and blue fields and all.
    const HWND window = platform::rendererRecord(renderer.get())->window;
    // Lives outside the lambda so that the very capture that ended the wait is the one examined
    // below.
    std::optional<platform::Pixels> shown;
    // The record can be ahead of the painting, so the window is captured again and again until the
    // bar code can be read from its pixels.
    ASSERT_TRUE(pumpUntil([&] {
        shown = platform::captureWindow(window);
        return shown && platform::readDvBarCode(*shown).has_value();
    }));
    ASSERT_EQ(shown->width, 360);
    ASSERT_EQ(shown->height, 288);
    // The window is half the picture's size, so (90, 216) shows what is at (180, 432) in the 720
    // by 576 picture, and (270, 216) what is at (540, 432).
    const uint32_t red = shown->at(90, 216);
    const uint32_t blue = shown->at(270, 216);
    // Pixels are 0x00RRGGBB, so a shift by 16 gives red and the low byte blue. The bounds are
    // loose because DV coding is lossy and the picture was also stretched.
    EXPECT_GT((red >> 16) & 0xFF, 160u);
    EXPECT_LT(red & 0xFF, 90u);
    EXPECT_GT(blue & 0xFF, 160u);
    EXPECT_LT((blue >> 16) & 0xFF, 90u);
}

TEST_P(Renderer, VideoWindowFollowsTheCallsAndDrainsItsInput)
{
    buildDecodingGraph();
    HostWindow host({100, 80, 100 + 400, 80 + 300}, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    // Created without WS_VISIBLE, so no click can land on it directly: whatever it records was
    // passed on by the video window.
    HostWindow drain({600, 80, 700, 180}, WS_POPUP);
    const HWND window = platform::rendererRecord(renderer.get())->window;
    ASSERT_TRUE(window);

    // A hidden top-level window until it is told otherwise.
    LONG visible = OATRUE;
    // The variable starts as OATRUE, so OAFALSE below can only have been written by the call.
    EXPECT_EQ(video->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, OAFALSE);

    const LONG style = static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    ASSERT_EQ(video->put_Owner(reinterpret_cast<OAHWND>(host.hwnd())), S_OK);
    ASSERT_EQ(video->put_MessageDrain(reinterpret_cast<OAHWND>(drain.hwnd())), S_OK);
    ASSERT_EQ(video->put_WindowStyle(style), S_OK);
    ASSERT_EQ(video->put_Visible(1), S_OK);
    ASSERT_EQ(video->put_Left(20), S_OK);
    ASSERT_EQ(video->put_Top(10), S_OK);
    ASSERT_EQ(video->put_Width(200), S_OK);
    ASSERT_EQ(video->put_Height(150), S_OK);
    // Refused calls must leave the earlier values alone: the getters below still expect a width of
    // 200 and a style without WS_VSCROLL.
    EXPECT_EQ(video->put_Width(0), E_INVALIDARG);
    EXPECT_EQ(video->put_WindowStyle(static_cast<LONG>(WS_CHILD | WS_VSCROLL)), E_INVALIDARG);

    OAHWND owner = 0;
    OAHWND drained = 0;
    LONG got = 0;
    EXPECT_EQ(video->get_Owner(&owner), S_OK);
    EXPECT_EQ(owner, reinterpret_cast<OAHWND>(host.hwnd()));
    // GA_PARENT gives the true parent, whereas GetParent may answer with the owner of a popup
    // window.
    EXPECT_EQ(GetAncestor(window, GA_PARENT), host.hwnd());
    EXPECT_EQ(video->get_MessageDrain(&drained), S_OK);
    EXPECT_EQ(drained, reinterpret_cast<OAHWND>(drain.hwnd()));
    EXPECT_EQ(video->get_WindowStyle(&got), S_OK);
    // The style set above had no WS_VISIBLE; it appears here because put_Visible showed the window
    // afterwards.
    EXPECT_EQ(got, static_cast<LONG>(style | WS_VISIBLE));
    EXPECT_EQ(video->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, OATRUE);
    // Pointers to the getters let one loop check all four edges against the values set above.
    const struct {
        HRESULT (IVideoWindow::*get)(LONG*);
        LONG expected;
    } edges[] = {{&IVideoWindow::get_Left, 20},
                 {&IVideoWindow::get_Top, 10},
                 {&IVideoWindow::get_Width, 200},
                 {&IVideoWindow::get_Height, 150}};
    for (const auto& e : edges) {
        EXPECT_EQ((video.get()->*e.get)(&got), S_OK);
        EXPECT_EQ(got, e.expected);
    }
    RECT r{};
    ASSERT_TRUE(GetWindowRect(window, &r));
    // The host's corner at (100, 80) plus left 20 and top 10 gives (120, 90) on the screen, which
    // proves that the edges count from the parent's client area.
    EXPECT_EQ(r.left, 120);
    EXPECT_EQ(r.top, 90);
    EXPECT_EQ(r.right - r.left, 200);

    // A click on the video reaches the drain with the video window's own coordinates.
    platform::inbound::mouseButton(120 + 50, 90 + 40, platform::inbound::MouseButton::Left,
                                   platform::inbound::Press::Down);
    platform::inbound::mouseButton(120 + 50, 90 + 40, platform::inbound::MouseButton::Left,
                                   platform::inbound::Press::Up);
    // Waits for both messages, since the copy taken next is indexed at 0 and 1.
    ASSERT_TRUE(pumpUntil([&] { return drain.mouse().size() >= 2; }));
    const std::vector<MSG> clicks = drain.mouse();
    EXPECT_EQ(clicks[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(clicks[1].message, static_cast<UINT>(WM_LBUTTONUP));
    // The screen point (170, 130) less the video window's corner (120, 90) is (50, 40). In the
    // host's coordinates it would be (70, 50), so this tells the two apart.
    EXPECT_EQ(GET_X_LPARAM(clicks[0].lParam), 50);
    EXPECT_EQ(GET_Y_LPARAM(clicks[0].lParam), 40);
    // The click belongs to the video window and its drain alone; the parent must not get a copy.
    EXPECT_TRUE(host.mouse().empty());

    // Hidden again, and back to a top-level window without an owner.
    ASSERT_EQ(video->put_Visible(OAFALSE), S_OK);
    EXPECT_EQ(video->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, OAFALSE);
    ASSERT_EQ(video->put_Owner(0), S_OK);
    // The parent of a top-level window is the desktop window, so this shows that the window is no
    // longer a child.
    EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
}

// The generator puts the renderer's name in place of a row number, as in
// DvVideo/Renderer.ShowsTheDecodedPictureInTheOwnersWindow/VideoRenderer.
INSTANTIATE_TEST_SUITE_P(DvVideo, Renderer, ::testing::ValuesIn(kRenderers),
                         [](const ::testing::TestParamInfo<RendererKind>& info) { return info.param.name; });

// RGB32 pictures of 720 × 576, bottom-up, as the decoder delivers them.
MediaType rgbPictureType()
{
    // Zeroing leaves biCompression at BI_RGB, which the renderer's formatOf requires.
    VIDEOINFOHEADER info{};
    info.rcSource = RECT{0, 0, 720, 576};
    info.rcTarget = info.rcSource;
    // In units of 100 ns: 400000 is 40 ms, or 25 pictures a second.
    info.AvgTimePerFrame = 400000;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 720;
    // A positive height means that the first row in memory is the bottom one.
    info.bmiHeader.biHeight = 576;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biSizeImage = 720 * 576 * 4;
    MediaType type(MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, &info, sizeof info);
    type.get().lSampleSize = info.bmiHeader.biSizeImage;
    return type;
}

// A picture whose first field (the top row and every second one) is white and second field
// black, bottom-up.
std::vector<uint32_t> twoFields()
{
    std::vector<uint32_t> rows(720 * 576);
    for (int y = 0; y < 576; ++y) {
        // Memory row 0 is the bottom line, shown as row 575 and therefore black; memory row 575 is
        // shown as row 0 and is white.
        const int shownRow = 575 - y;
        // Both colours have their top byte set. The renderer clears it, so the checks on shown
        // pictures compare with 0xFFFFFF and 0.
        std::fill_n(rows.begin() + y * 720, 720, shownRow % 2 == 0 ? 0xFFFFFFFFu : 0xFF000000u);
    }
    return rows;
}

// The two fields differ completely, so one pixel per row tells the outcomes apart: with the first
// field doubled every row is white, and with both fields kept the rows alternate.
TEST(Vmr9Deinterlace, BobShowsTheFirstFieldLineDoubled)
{
    struct Row {
        const char* name;
        DWORD preferences;
        // Chooses GUID_NULL as the mode, which must overrule the bob preference.
        bool modeOff;
        // The expected result: true if the second field's rows come out white as well.
        bool flat;
    } rows[] = {
        {"bob", DeinterlacePref9_BOB, false, true},
        {"bob with deinterlacing turned off", DeinterlacePref9_BOB, true, false},
        {"weave", DeinterlacePref9_Weave, false, false},
    };
    // There is no fixture here, so the test enters COM's multithreaded apartment itself.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::vector<uint32_t> picture = twoFields();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a graph and renderer of its own, because a deinterlace mode once chosen
        // cannot be unchosen.
        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.outVoid()),
                  S_OK);
        ComPtr<IBaseFilter> vmr = create(CLSID_VideoMixingRenderer9);
        auto deinterlace = ComPtr<IVMRDeinterlaceControl9>::query(vmr.get());
        ASSERT_TRUE(deinterlace);
        ASSERT_EQ(deinterlace->SetDeinterlacePrefs(row.preferences), S_OK);
        DWORD preferences = 0;
        EXPECT_EQ(deinterlace->GetDeinterlacePrefs(&preferences), S_OK);
        EXPECT_EQ(preferences, row.preferences);
        GUID mode = GUID_NULL;
        if (row.modeOff) {
            // Setting GUID_NULL counts as a choice. The getter then gives the same GUID as before
            // any choice, and only its S_OK instead of S_FALSE shows the difference.
            ASSERT_EQ(deinterlace->SetDeinterlaceMode(0xFFFFFFFF, &mode), S_OK);
            EXPECT_EQ(deinterlace->GetDeinterlaceMode(0, &mode), S_OK);
        } else {
            EXPECT_EQ(deinterlace->GetDeinterlaceMode(0, &mode), S_FALSE);
        }
        EXPECT_EQ(mode, GUID_NULL);

        ComPtr<vtest::ByteSource> source(vtest::ByteSource::create(rgbPictureType(), 720 * 576 * 4));
        ASSERT_EQ(graph->AddFilter(source.get(), u"source"), S_OK);
        ASSERT_EQ(graph->AddFilter(vmr.get(), u"vmr"), S_OK);
        ASSERT_EQ(graph->Render(pinOf(source.get(), u"Output").get()), S_OK);
        auto control = ComPtr<IMediaFilter>::query(graph.get());
        ASSERT_EQ(control->Run(0), S_OK);
        ASSERT_EQ(source->send(picture.data(), 720 * 576 * 4), S_OK);
        // No window of this thread takes part, so waiting without pumping is enough.
        ASSERT_TRUE(vtest::waitFor([&] { return platform::rendererRecord(vmr.get())->shown >= 1; }));
        const platform::Pixels shown = platform::rendererRecord(vmr.get())->picture;
        ASSERT_EQ(shown.width, 720);
        ASSERT_EQ(shown.height, 576);
        EXPECT_EQ(shown.at(100, 0), 0xFFFFFFu);
        EXPECT_EQ(shown.at(100, 1), row.flat ? 0xFFFFFFu : 0u);
        // Row 575 is the last row of the second field. Doubling fills it from row 574, so this
        // checks that the copying reaches the bottom edge.
        EXPECT_EQ(shown.at(100, 575), row.flat ? 0xFFFFFFu : 0u);
        control->Stop();
    }
}

TEST(Vmr9Deinterlace, OnlyTheMixingRendererDeinterlacesAndOnlyWithKnownValues)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The temporary filter lives until the end of the statement, so the query runs on a live
    // object.
    EXPECT_FALSE(ComPtr<IVMRDeinterlaceControl9>::query(create(CLSID_VideoRenderer).get()));
    // The queried interface holds a reference of its own and keeps the renderer alive after the
    // temporary is gone.
    auto deinterlace = ComPtr<IVMRDeinterlaceControl9>::query(create(CLSID_VideoMixingRenderer9).get());
    ASSERT_TRUE(deinterlace);
    GUID mode = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // The stream number is acceptable here, so the refusal can only come from the GUID, which is
    // not GUID_NULL.
    EXPECT_EQ(deinterlace->SetDeinterlaceMode(0xFFFFFFFF, &mode), E_INVALIDARG);
    // Both bits together make 0x06, which is none of the single preferences, and 0 names none at
    // all.
    EXPECT_EQ(deinterlace->SetDeinterlacePrefs(DeinterlacePref9_BOB | DeinterlacePref9_Weave), E_INVALIDARG);
    EXPECT_EQ(deinterlace->SetDeinterlacePrefs(0), E_INVALIDARG);
}

class VideoWindowPainting : public vtest::GraphTest {
protected:
    void TearDown() override
    {
        if (control)
            control->Stop();
    }
};

// A solid picture colour of its own for each number.
uint32_t colourOf(int n)
{
    // Red rises by 8 and green falls by 8 with each number: 1 gives 0x08F740 and 30 gives
    // 0xF00F40. Numbers have to stay at 31 or below, since 32 * 8 no longer fits the red byte.
    return static_cast<uint32_t>(n * 8) << 16 | static_cast<uint32_t>(255 - n * 8) << 8 | 0x40u;
}

// After painting a picture the window rests as long as the painting took, and pictures that
// come meanwhile wait. Pictures sent back to back into a window twice their size come while it
// rests: the newest is painted once the rest is over, also when no further picture comes.
TEST_F(VideoWindowPainting, NewestPictureShowsAfterTheRestWhenNoneFollows)
{
    auto source = add(vtest::ByteSource::create(rgbPictureType(), 720 * 576 * 4), u"source");
    ComPtr<IBaseFilter> renderer = create(CLSID_VideoRenderer);
    ASSERT_EQ(graph->AddFilter(renderer.get(), u"dvWindow"), S_OK);
    ASSERT_EQ(graph->Render(pin(source.get(), u"Output").get()), S_OK);
    auto video = ComPtr<IVideoWindow>::query(renderer.get());
    ASSERT_TRUE(video);
    // Twice the picture's width and height, so each painting has to stretch to four times as many
    // pixels and takes longer.
    HostWindow host({0, 0, 1440, 1152}, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    ASSERT_EQ(video->put_Owner(reinterpret_cast<OAHWND>(host.hwnd())), S_OK);
    ASSERT_EQ(video->put_WindowStyle(static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)), S_OK);
    ASSERT_EQ(video->put_Left(0), S_OK);
    ASSERT_EQ(video->put_Top(0), S_OK);
    ASSERT_EQ(video->put_Width(1440), S_OK);
    ASSERT_EQ(video->put_Height(1152), S_OK);
    ASSERT_EQ(video->put_Visible(1), S_OK);
    ASSERT_EQ(control->Run(0), S_OK);

    constexpr int kPictures = 30;
    std::vector<uint32_t> picture(720 * 576);
    for (int n = 1; n <= kPictures; ++n) {
        std::fill(picture.begin(), picture.end(), colourOf(n));
        ASSERT_EQ(source->send(picture.data(), 720 * 576 * 4), S_OK);
        // Handles the host's messages without waiting, so the pictures still follow one another
        // closely.
        pump();
    }
    // The count has to reach 30 even if some pictures were never painted; what was painted is
    // judged only by the capture below.
    ASSERT_TRUE(vtest::waitFor([&] { return platform::rendererRecord(renderer.get())->shown == kPictures; }));
    const HWND window = platform::rendererRecord(renderer.get())->window;
    std::optional<platform::Pixels> shown;
    EXPECT_TRUE(pumpUntil([&] {
        shown = platform::captureWindow(window);
        // Looks at the centre of the window for 0xF00F40, the colour of picture 30. The mask drops
        // the top byte, which carries no colour.
        return shown && shown->width == 1440 && (shown->at(720, 576) & 0xFFFFFF) == colourOf(kPictures);
    })) << std::hex << (shown && shown->width == 1440 ? shown->at(720, 576) : 0u);
}

// Each stand-in filter refuses samples while stopped, so the DV library's sources may go on
// delivering after Stop.
TEST(DvFilters, InputsRefuseSamplesWhileStopped)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const struct {
        const char* name;
        CLSID clsid;
        const char16_t* pin;
    } rows[] = {{"splitter", CLSID_DVSplitter, u"Input"},
                {"decoder", CLSID_DVVideoCodec, u"XForm In"},
                {"renderer", CLSID_VideoRenderer, u"Input"},
                {"mixing renderer", CLSID_VideoMixingRenderer9, u"VMR Input0"}};
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                               allocator.outVoid()),
              S_OK);
    // One buffer of 144000 bytes, the size the decoder test below uses for a whole DV frame. A
    // single sample is enough, as each filter is expected to refuse it.
    ALLOCATOR_PROPERTIES wanted{1, 144000, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(allocator->SetProperties(&wanted, &actual), S_OK);
    // An allocator hands out buffers only once it is committed.
    ASSERT_EQ(allocator->Commit(), S_OK);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetBuffer(sample.out(), nullptr, nullptr, 0), S_OK);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Newly created and never run, so the filter is in the stopped state without any further
        // call.
        ComPtr<IBaseFilter> filter = create(row.clsid);
        auto input = ComPtr<IMemInputPin>::query(pinOf(filter.get(), row.pin).get());
        ASSERT_TRUE(input);
        EXPECT_EQ(input->Receive(sample.get()), VFW_E_WRONG_STATE);
    }
}

class DvDecoding : public vtest::GraphTest {
protected:
    void TearDown() override
    {
        if (control)
            control->Stop();
    }
};

TEST_F(DvDecoding, DecoderDecodesWholeFramesOnlyIntoBottomUpPictures)
{
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = 400000;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 720;
    info.bmiHeader.biHeight = 576;
    info.bmiHeader.biCompression = MAKEFOURCC('d', 'v', 's', 'd');
    info.bmiHeader.biSizeImage = 144000;
    // The second argument is the size the source is made for: one whole frame.
    auto source = add(vtest::ByteSource::create(MediaType(MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo,
                                                          &info, sizeof info),
                                                144000),
                      u"source");
    ComPtr<IBaseFilter> decoder = create(CLSID_DVVideoCodec);
    ASSERT_EQ(graph->AddFilter(decoder.get(), u"dvDecode"), S_OK);
    auto sink = add(vtest::FrameSink::create(MEDIATYPE_Video), u"sink");
    ASSERT_EQ(graph->Render(pin(source.get(), u"Output").get()), S_OK);
    AM_MEDIA_TYPE out{};
    // The caller owns the format block of the returned type, so it has to be freed. vih points
    // into that block and must not be used after freeMediaType.
    ASSERT_EQ(pin(decoder.get(), u"XForm Out")->ConnectionMediaType(&out), S_OK);
    EXPECT_EQ(out.subtype, MEDIASUBTYPE_RGB32);
    ASSERT_EQ(out.formattype, FORMAT_VideoInfo);
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(out.pbFormat);
    EXPECT_EQ(vih->bmiHeader.biWidth, 720);
    EXPECT_EQ(vih->bmiHeader.biHeight, 576); // bottom-up
    EXPECT_EQ(vih->bmiHeader.biBitCount, 32);
    EXPECT_EQ(vih->AvgTimePerFrame, 400000);
    platform::dshowkit::freeMediaType(out);

    ASSERT_EQ(control->Run(0), S_OK);
    // 1234 goes into the frame's bar code and has to be read back from the decoded picture at the
    // end.
    const std::vector<uint8_t> frame = platform::syntheticDvFrame(true, 1234);
    ASSERT_EQ(source->send(frame.data(), 100000), S_OK); // not a whole frame: dropped
    ASSERT_EQ(source->send(frame.data(), 144000), S_OK);
    ASSERT_TRUE(vtest::waitFor([&] { return sink->count() >= 1; }));
    const auto frames = sink->frames();
    // The short frame went first, so had it been decoded there would be two pictures here, not
    // one.
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].bytes.size(), 720u * 576 * 4);
    platform::Pixels picture;
    picture.width = 720;
    picture.height = 576;
    picture.data.resize(720 * 576);
    // The decoder's rows run bottom-up while Pixels starts at the top, so row 0 comes from row
    // 575. A row is 720 * 4 = 2880 bytes.
    for (int y = 0; y < 576; ++y)
        std::memcpy(&picture.data[static_cast<size_t>(y) * 720], &frames[0].bytes[static_cast<size_t>(575 - y) * 2880],
                    2880);
    // Clears the unused top byte, as the renderer does with its own pictures.
    for (uint32_t& p : picture.data)
        p &= 0xFFFFFF;
    EXPECT_EQ(platform::readDvBarCode(picture), 1234u);
}

TEST_F(DvDecoding, DvFileThroughSplitterDecoderAndRendererShowsEveryFrameAndCompletes)
{
    // Six frames numbered from 500, so the last one carries 505.
    ASSERT_TRUE(vtest::writeDvFile("clip.dv", false, 500, 6));
    ComPtr<IBaseFilter> splitter = create(CLSID_DVSplitter);
    ComPtr<IBaseFilter> decoder = create(CLSID_DVVideoCodec);
    ComPtr<IBaseFilter> renderer = create(CLSID_VideoRenderer);
    ASSERT_EQ(graph->AddFilter(splitter.get(), u"dvSplitter"), S_OK);
    ASSERT_EQ(graph->AddFilter(decoder.get(), u"dvDecode"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.get(), u"dvWindow"), S_OK);
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(graph->AddSourceFilter(u"clip.dv", u"dvSource", source.out()), S_OK);
    ASSERT_EQ(graph->Render(pin(source.get(), u"Output").get()), S_OK);
    // Shows that Render used the decoder already in the graph for the splitter's video output.
    EXPECT_EQ(peerFilter(splitter.get(), u"DVVidOut0"), u"dvDecode");
    ASSERT_EQ(control->Run(0), S_OK);
    LONG code = 0;
    // Waits at most ten seconds for the end of the stream to come through all the filters.
    ASSERT_EQ(events->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    const platform::RendererRecord record = *platform::rendererRecord(renderer.get());
    // Six pictures fit into the renderer's waiting list of 16, so none is dropped for lack of room
    // and the count has to match the file.
    EXPECT_EQ(record.shown, 6);
    EXPECT_EQ(platform::readDvBarCode(record.picture), 505u);
}

} // namespace
