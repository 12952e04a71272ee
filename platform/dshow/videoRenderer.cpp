// The video renderers: the Video Renderer and the Video Mixing Renderer 9. Both take RGB32
// pictures and show them in their video window: untimed samples on arrival, timed ones at their
// stream time by a thread of their own, so Receive never waits.

#include "platform/dshow/internal/dvDevices.h"

#include "platform/dshow/internal/videoWindow.h"
#include "platform/dshow/kit/pins.h"
#include "platform/dshow/testRenderers.h"
#include "platform/dshow/video.h"
#include "platform/internal/comObject.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::dshow::dv {

namespace {

using platform::dshowkit::ComPtr;
using platform::dshowkit::InputPin;
using platform::dshowkit::MediaType;
using platform::dshowkit::Pin;

// Pictures waiting for their time; beyond this the oldest waiting is dropped.
constexpr size_t kMaxWaiting = 16;
// The longest single wait of the presenting thread, so state changes are seen in time.
constexpr auto kMaxWait = std::chrono::milliseconds(20);
// Largest width and height accepted. A picture of 8192 by 8192 takes 256 MiB, so its byte count
// still fits in 32 bits.
constexpr int kMaxSide = 8192;
// The stream the renderer has; SetDeinterlaceMode's 0xFFFFFFFF means every stream.
constexpr DWORD kAllStreams = 0xFFFFFFFF;

// Decides the class id, the input pin's name and whether the deinterlacing interface is offered;
// the rest of the renderer is shared.
enum class Kind { Plain, Mixing9 };

// The default width of 0 stands for no usable format, and receive ignores samples while it holds.
struct Format {
    int width = 0;
    int height = 0;
    bool bottomUp = true;
};

// The one test of what the renderer can show. checkInputType refuses a type for which this is
// empty, and pinConnected stores its result for receive.
std::optional<Format> formatOf(const AM_MEDIA_TYPE& type)
{
    if (type.majortype != MEDIATYPE_Video || type.subtype != MEDIASUBTYPE_RGB32 || !type.pbFormat)
        return std::nullopt;
    const BITMAPINFOHEADER* header = nullptr;
    // The block's size is checked before the cast, so a format block that is too short is never
    // read as a header.
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER))
        header = &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    else if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2))
        header = &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
    if (!header || header->biBitCount != 32 || header->biCompression != BI_RGB)
        return std::nullopt;
    // A negative height marks a top-down picture: -576 gives a height of 576 with bottomUp false.
    const LONG h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    if (header->biWidth < 1 || header->biWidth > kMaxSide || h < 1 || h > kMaxSide)
        return std::nullopt;
    return Format{header->biWidth, h, header->biHeight > 0};
}

// Upstream threads add timed pictures to waiting_ through receive, and presenter_ takes them out
// when they are due. lock_ guards the fields from format_ to mode_; it is released around
// streamTime, present and completeStream, and window_ is called without it.
class VideoRenderer final : public platform::dshowkit::Filter, public IVideoWindow, public IVMRDeinterlaceControl9 {
public:
    explicit VideoRenderer(Kind kind)
        : Filter(kind == Kind::Plain ? CLSID_VideoRenderer : CLSID_VideoMixingRenderer9), kind_(kind),
          in_(addInput(kind == Kind::Plain ? u"Input" : u"VMR Input0")), window_(720, 576),
          presenter_([this] { presentLoop(); })
    {
        in_.setTypes({MediaType(MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo)});
    }

    // Several bases bring their own IUnknown methods. Sending them all to Filter gives the object
    // one reference count, whichever interface a caller holds.
    HRESULT QueryInterface(REFIID iid, void** object) override { return Filter::QueryInterface(iid, object); }
    ULONG AddRef() override { return Filter::AddRef(); }
    ULONG Release() override { return Filter::Release(); }

    HRESULT checkInputType(InputPin&, const AM_MEDIA_TYPE& type) override
    {
        return formatOf(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // Stores the agreed layout so that receive need not parse the media type for each sample.
    void pinConnected(Pin&) override
    {
        const std::optional<Format> f = formatOf(in_.connectionType().get());
        std::lock_guard<std::mutex> guard(lock_);
        format_ = f.value_or(Format{});
    }

    HRESULT receive(InputPin&, IMediaSample* sample) override;
    void endOfStream(InputPin&) override;

    // IVideoWindow.
    HRESULT put_Owner(OAHWND owner) override { return window_.setOwner(owner); }
    HRESULT get_Owner(OAHWND* owner) override { return window_.owner(owner); }
    HRESULT put_MessageDrain(OAHWND drain) override { return window_.setDrain(drain); }
    HRESULT get_MessageDrain(OAHWND* drain) override { return window_.drain(drain); }
    HRESULT put_WindowStyle(LONG style) override { return window_.setStyle(style); }
    HRESULT get_WindowStyle(LONG* style) override { return window_.style(style); }
    HRESULT put_Visible(LONG visible) override { return window_.setVisible(visible); }
    HRESULT get_Visible(LONG* visible) override { return window_.visible(visible); }
    HRESULT put_Left(LONG v) override { return window_.setEdge(VideoWindow::Edge::Left, v); }
    HRESULT get_Left(LONG* v) override { return window_.edge(VideoWindow::Edge::Left, v); }
    HRESULT put_Top(LONG v) override { return window_.setEdge(VideoWindow::Edge::Top, v); }
    HRESULT get_Top(LONG* v) override { return window_.edge(VideoWindow::Edge::Top, v); }
    HRESULT put_Width(LONG v) override { return window_.setEdge(VideoWindow::Edge::Width, v); }
    HRESULT get_Width(LONG* v) override { return window_.edge(VideoWindow::Edge::Width, v); }
    HRESULT put_Height(LONG v) override { return window_.setEdge(VideoWindow::Edge::Height, v); }
    HRESULT get_Height(LONG* v) override { return window_.edge(VideoWindow::Edge::Height, v); }

    // IVMRDeinterlaceControl9.
    HRESULT SetDeinterlaceMode(DWORD stream, GUID* mode) override;
    HRESULT GetDeinterlaceMode(DWORD stream, GUID* mode) override;
    HRESULT SetDeinterlacePrefs(DWORD preferences) override;
    HRESULT GetDeinterlacePrefs(DWORD* preferences) override;

    // The values are read one after another, the count first, so while pictures are arriving the
    // picture may be newer than the count.
    RendererRecord record() const
    {
        RendererRecord r;
        r.shown = window_.shown();
        r.picture = window_.picture();
        r.window = window_.hwnd();
        return r;
    }

protected:
    // The plain renderer answers E_NOINTERFACE for the deinterlacing interface, although the class
    // implements it for both kinds.
    HRESULT queryExtra(REFIID iid, void** object) override
    {
        if (iid == IID_IVideoWindow)
            return platform::internal::answerAs<IVideoWindow>(this, object);
        if (iid == IID_IVMRDeinterlaceControl9 && kind_ == Kind::Mixing9)
            return platform::internal::answerAs<IVMRDeinterlaceControl9>(this, object);
        *object = nullptr;
        return E_NOINTERFACE;
    }

    // Pictures not yet due are discarded along with a postponed end of stream, so neither turns up
    // in a later run.
    void onStop() override
    {
        std::lock_guard<std::mutex> guard(lock_);
        waiting_.clear();
        endPending_ = false;
        changed_.notify_all();
    }

    // Lets the presenting thread look at the state at once instead of at the end of its current
    // wait.
    void onRun(REFERENCE_TIME) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        changed_.notify_all();
    }

private:
    struct Waiting {
        // The stream time, in units of 100 ns, at which the picture is due.
        REFERENCE_TIME start;
        Pixels picture;
    };

    // Private, as the object is made with new and deleted through Release. The flag is set under
    // lock_ so that the loop cannot miss it between its test and its wait, and the join keeps the
    // members alive until the thread has finished.
    ~VideoRenderer() override
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            ending_ = true;
        }
        changed_.notify_all();
        presenter_.join();
    }

    bool bob() const;
    void present(Pixels picture);
    void presentLoop();
    void completeStream();

    const Kind kind_;
    InputPin& in_;
    VideoWindow window_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    Format format_;
    // In order of arrival; the presenting thread looks only at the front and does not sort by
    // time.
    std::deque<Waiting> waiting_;
    bool endPending_ = false; // the end of the stream came while pictures still wait
    bool ending_ = false;
    DWORD preferences_ = DeinterlacePref9_NextBest;
    // Tells a chosen GUID_NULL from no choice at all, which mode_ alone cannot do.
    bool modeChosen_ = false;
    GUID mode_ = GUID_NULL;
    // Declared last so that the thread starts only after every member it uses has been built.
    std::thread presenter_;
};

// Copies the sample into a top-down picture of its own, then either shows it on the calling thread
// or queues it for the presenting thread. The sample's buffer is not needed after the return.
HRESULT VideoRenderer::receive(InputPin&, IMediaSample* sample)
{
    Format f;
    {
        std::lock_guard<std::mutex> guard(lock_);
        f = format_;
    }
    BYTE* data = nullptr;
    const size_t rowBytes = static_cast<size_t>(f.width) * 4;
    // A picture of 720 by 576 needs 2880 * 576 = 1658880 bytes. Shorter samples are skipped with
    // S_OK so that the stream goes on, and a negative length counts as 0.
    if (f.width < 1 || FAILED(sample->GetPointer(&data)) || !data ||
        static_cast<size_t>(std::max<LONG>(sample->GetActualDataLength(), 0)) < rowBytes * f.height)
        return S_OK; // not a whole picture: nothing to show
    Pixels picture;
    picture.width = f.width;
    picture.height = f.height;
    picture.data.resize(static_cast<size_t>(f.width) * f.height);
    for (int y = 0; y < f.height; ++y) {
        // For a bottom-up picture 576 rows high, row 0 is taken from row 575.
        const int from = f.bottomUp ? f.height - 1 - y : y;
        uint32_t* row = picture.data.data() + static_cast<size_t>(y) * f.width;
        std::memcpy(row, data + static_cast<size_t>(from) * rowBytes, rowBytes);
        // The fourth byte of RGB32 has no defined meaning; clearing it lets pictures be compared
        // by colour alone.
        for (int x = 0; x < f.width; ++x)
            row[x] &= 0x00FFFFFF;
    }
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    const HRESULT timed = sample->GetTime(&start, &end);
    // A missing stop time is fine, because only the start is used. Without a time stamp or a clock
    // there is nothing to wait for, so the picture skips the queue.
    if ((timed != S_OK && timed != VFW_S_NO_STOP_TIME) || !clock()) {
        present(std::move(picture));
        return S_OK;
    }
    std::lock_guard<std::mutex> guard(lock_);
    // With 16 pictures waiting, the next arrival pushes out the oldest. This bounds the memory and
    // keeps the caller from having to wait for room.
    if (waiting_.size() >= kMaxWaiting)
        waiting_.pop_front();
    waiting_.push_back(Waiting{start, std::move(picture)});
    changed_.notify_all();
    return S_OK;
}

// Completion must not overtake pictures that still wait: with a filled queue it is left to
// presentLoop, otherwise it is reported here.
void VideoRenderer::endOfStream(InputPin&)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!waiting_.empty()) {
            endPending_ = true;
            changed_.notify_all();
            return;
        }
    }
    completeStream();
}

void VideoRenderer::completeStream()
{
    // The event carries the filter as an IBaseFilter pointer; the cast matters because the object
    // has several bases at different addresses.
    notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}

// Takes lock_, which is not recursive, so it must not be called with the lock held. The next-best
// preference, the default, does not lead to bob.
bool VideoRenderer::bob() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return kind_ == Kind::Mixing9 && !modeChosen_ && (preferences_ & DeinterlacePref9_BOB);
}

// Runs on the caller's thread for untimed pictures and on the presenting thread for timed ones, in
// both cases without lock_. With bob at a height of 576, row 1 takes row 0 and row 575 takes row
// 574; at an odd height the last row belongs to the first field and stays.
void VideoRenderer::present(Pixels picture)
{
    if (bob()) {
        // The first field alone: each of its lines also takes the place of the line below.
        for (int y = 1; y < picture.height; y += 2)
            std::memcpy(picture.data.data() + static_cast<size_t>(y) * picture.width,
                        picture.data.data() + static_cast<size_t>(y - 1) * picture.width,
                        static_cast<size_t>(picture.width) * sizeof(uint32_t));
    }
    window_.show(std::move(picture));
}

// Body of the presenting thread. It holds lock_ except while waiting, asking for the time, showing
// a picture or reporting completion, and it checks everything again after each such gap.
void VideoRenderer::presentLoop()
{
    std::unique_lock<std::mutex> guard(lock_);
    while (!ending_) {
        if (state() != State_Running || (waiting_.empty() && !endPending_)) {
            // The wait is limited because not every change of state signals changed_; a pause, for
            // one, has no handler here.
            changed_.wait_for(guard, kMaxWait);
            continue;
        }
        // Past the test above, an empty queue means that the end is pending. The flag is cleared
        // before the lock is released, so this end is reported once.
        if (waiting_.empty()) {
            endPending_ = false;
            guard.unlock();
            completeStream();
            guard.lock();
            continue;
        }
        const REFERENCE_TIME due = waiting_.front().start;
        guard.unlock();
        const REFERENCE_TIME now = streamTime();
        guard.lock();
        // While the lock was free, onStop may have emptied the queue or receive may have dropped
        // the front picture. The time just compared would then belong to a picture that is gone.
        if (waiting_.empty() || waiting_.front().start != due)
            continue;
        if (now < due) {
            // Converts units of 100 ns to microseconds, rounding up: 15 units become 2 µs.
            // Rounding down would wake the thread just before the picture is due.
            const auto wait = std::chrono::microseconds((due - now + 9) / 10);
            changed_.wait_for(guard, std::min<std::chrono::microseconds>(wait, kMaxWait));
            continue;
        }
        // Due or late, the picture is shown; lateness alone drops nothing. It is taken out under
        // the lock and shown without it, so receive can queue more meanwhile.
        Pixels picture = std::move(waiting_.front().picture);
        waiting_.pop_front();
        guard.unlock();
        present(std::move(picture));
        guard.lock();
    }
}

HRESULT VideoRenderer::SetDeinterlaceMode(DWORD stream, GUID* mode)
{
    if (!mode)
        return E_POINTER;
    if (stream != 0 && stream != kAllStreams)
        return E_INVALIDARG;
    if (*mode != GUID_NULL)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    // Nothing sets this back, so bob stays off for the rest of the renderer's life, whatever
    // preference is set later.
    modeChosen_ = true;
    mode_ = *mode;
    return S_OK;
}

HRESULT VideoRenderer::GetDeinterlaceMode(DWORD stream, GUID* mode)
{
    if (!mode)
        return E_POINTER;
    // Unlike the setter, this takes only a real stream number and refuses 0xFFFFFFFF.
    if (stream != 0)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    *mode = mode_;
    return modeChosen_ ? S_OK : S_FALSE;
}

HRESULT VideoRenderer::SetDeinterlacePrefs(DWORD preferences)
{
    // Exactly one of next best, bob and weave.
    const DWORD p = preferences & DeinterlacePref9_Mask;
    // Bits outside the mask are ignored and not stored: 0x0A is kept as 0x02, while 0x06 and 0 are
    // refused.
    if (p != DeinterlacePref9_NextBest && p != DeinterlacePref9_BOB && p != DeinterlacePref9_Weave)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    preferences_ = p;
    return S_OK;
}

HRESULT VideoRenderer::GetDeinterlacePrefs(DWORD* preferences)
{
    if (!preferences)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *preferences = preferences_;
    return S_OK;
}

HRESULT create(Kind kind, IUnknown* outer, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto* renderer = new (std::nothrow) VideoRenderer(kind);
    if (!renderer)
        return E_OUTOFMEMORY;
    const HRESULT hr = renderer->QueryInterface(iid, object);
    // Gives up the creator's own reference. After a successful query the caller holds the only
    // one; after a failed query this deletes the renderer.
    renderer->Release();
    return hr;
}

} // namespace

HRESULT createVideoRenderer(IUnknown* outer, REFIID iid, void** object)
{
    return create(Kind::Plain, outer, iid, object);
}

HRESULT createVideoMixingRenderer9(IUnknown* outer, REFIID iid, void** object)
{
    return create(Kind::Mixing9, outer, iid, object);
}

} // namespace platform::dshow::dv

namespace platform {

// The cast succeeds only for renderers made by this code, of either kind. Any other filter, or a
// null pointer, gives an empty result.
std::optional<RendererRecord> rendererRecord(IBaseFilter* renderer)
{
    auto* r = dynamic_cast<platform::dshow::dv::VideoRenderer*>(renderer);
    if (!r)
        return std::nullopt;
    return r->record();
}

} // namespace platform
