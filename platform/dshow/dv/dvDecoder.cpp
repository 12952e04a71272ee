// The DV video decoder: DV frames in ('vids'/'dvsd' or 'iavs'), RGB32 bottom-up pictures out,
// through FFmpeg's dvvideo decoder and libswscale. It decodes on the thread that delivers and
// never waits for an output buffer: a picture without a free buffer is dropped.

#include "platform/dshow/internal/dvDevices.h"

#include "platform/dshow/internal/dvFormat.h"
#include "platform/dshow/internal/ffmpegCalls.h"
#include "platform/dshow/kit/pins.h"
#include "platform/dshow/video.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::dshow::dv {

namespace {

using platform::dshowkit::ComPtr;
using platform::dshowkit::InputPin;
using platform::dshowkit::MediaType;
using platform::dshowkit::OutputPin;
using platform::dshowkit::Pin;

class DvDecoder final : public platform::dshowkit::Filter {
public:
    DvDecoder() : Filter(CLSID_DVVideoCodec), in_(addInput(u"XForm In")), out_(addOutput(u"XForm Out"))
    {
        in_.setTypes({MediaType(MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo),
                      MediaType(MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, FORMAT_DvInfo)});
        // Two pictures out at a time: the renderers copy what they receive at once.
        out_.setBuffers(2, 0);
    }

    HRESULT checkInputType(InputPin&, const AM_MEDIA_TYPE& type) override
    {
        // The type must tell PAL from NTSC, because the frame length and the picture height follow
        // from it.
        return systemOfType(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT checkOutputType(OutputPin& pin, const AM_MEDIA_TYPE& type) override
    {
        // The output type depends on the input's system, so nothing can be agreed on before the
        // input is connected.
        return in_.connected() ? Filter::checkOutputType(pin, type) : VFW_E_TYPE_NOT_ACCEPTED;
    }

    void pinConnected(Pin& pin) override
    {
        if (&pin != &in_)
            return;
        // Keeps the media type alive while type refers into it.
        const MediaType connection = in_.connectionType();
        const AM_MEDIA_TYPE& type = connection.get();
        const System system = systemOfType(type).value_or(System::Pal);
        // receive() reads system_ under the same lock, on the delivering thread.
        std::lock_guard<std::mutex> guard(lock_);
        system_ = system;
        out_.setTypes({rgbType(system, timePerFrameOf(type, system))});
    }

    void pinDisconnected(Pin& pin) override
    {
        // Otherwise the output would go on offering the picture size of the connection that has
        // ended.
        if (&pin == &in_)
            out_.setTypes({});
    }

    HRESULT receive(InputPin&, IMediaSample* sample) override;

    // Passed on at once: receive() delivers a picture before it returns, so none is still held
    // back here.
    void endOfStream(InputPin&) override { out_.deliverEndOfStream(); }

    // Samples dropped: of a wrong length, undecodable, or without a free output buffer.
    unsigned long dropped() const { return dropped_; }

private:
    // Private, so the object can go away only through its own Release and never by a delete from
    // outside. The calls below accept null, which covers a decoder that never received a frame.
    ~DvDecoder() override
    {
        // Nothing was made without the codec's libraries.
        if (const ffmpegCalls* ff = ffmpeg()) {
            ff->sws_freeContext(scaler_);
            ff->av_frame_free(&picture_);
            ff->av_packet_free(&packet_);
            ff->avcodec_free_context(&codec_);
        }
    }

    bool openCodec();
    bool decode(const BYTE* data, DWORD size);

    InputPin& in_;
    OutputPin& out_;

    // Also covers system_, which changes when the input is connected again.
    std::mutex lock_; // the codec and its buffers
    System system_ = System::Pal;
    AVCodecContext* codec_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    std::vector<uint8_t> input_; // the frame with the decoder's padding
    std::atomic<unsigned long> dropped_{0};
};

bool DvDecoder::openCodec()
{
    if (codec_)
        return true;
    const ffmpegCalls* ff = ffmpeg();
    const AVCodec* decoder = ff ? ff->avcodec_find_decoder(AV_CODEC_ID_DVVIDEO) : nullptr;
    if (!decoder)
        return false;
    codec_ = ff->avcodec_alloc_context3(decoder);
    picture_ = ff->av_frame_alloc();
    packet_ = ff->av_packet_alloc();
    if (!codec_ || !picture_ || !packet_)
        return false;
    // With frame threads FFmpeg returns pictures some packets late, while decode() expects the
    // picture of the packet it has just sent.
    codec_->thread_count = 1;
    if (ff->avcodec_open2(codec_, decoder, nullptr) < 0) {
        ff->avcodec_free_context(&codec_);
        return false;
    }
    return true;
}

// Under lock_: the frame into picture_.
bool DvDecoder::decode(const BYTE* data, DWORD size)
{
    // FFmpeg's readers may run past the end of the data, so the padding has to exist and be zero.
    // The vector keeps its memory from one frame to the next.
    input_.assign(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(input_.data(), data, size);
    packet_->data = input_.data();
    packet_->size = static_cast<int>(size);
    // Only reached with an open codec: its libraries are loaded.
    const ffmpegCalls* ff = ffmpeg();
    const int sent = ff->avcodec_send_packet(codec_, packet_);
    // The packet only borrowed input_, whose memory can move at the next assign, so no pointer to
    // it is kept.
    packet_->data = nullptr;
    packet_->size = 0;
    if (sent < 0)
        return false;
    // A DV frame is a complete picture that needs no others, so one packet gives one picture. A
    // decoder asking for more data counts as a failure here.
    return ff->avcodec_receive_frame(codec_, picture_) == 0;
}

// Dropped frames return S_OK on purpose: an error would make the sender stop the stream, while a
// lost picture is soon replaced by the next. Decoding and scaling run under lock_, delivery does
// not.
HRESULT DvDecoder::receive(InputPin&, IMediaSample* sample)
{
    BYTE* data = nullptr;
    const LONG length = sample->GetActualDataLength();
    std::unique_lock<std::mutex> guard(lock_);
    const DWORD size = frameSize(system_);
    const int h = height(system_);
    // Only a whole frame is decoded.
    if (length != static_cast<LONG>(size) || FAILED(sample->GetPointer(&data)) || !data || !openCodec() ||
        !decode(data, size) || picture_->width != kWidth || picture_->height != h) {
        ++dropped_;
        return S_OK;
    }
    const ffmpegCalls* ff = ffmpeg();
    ComPtr<IMediaSample> out;
    BYTE* pixels = nullptr;
    // Four bytes for each pixel: 720 pixels give 2880 bytes, and a PAL picture of 576 rows needs
    // 1658880.
    const LONG stride = kWidth * 4;
    if (FAILED(out_.getBuffer(out.out(), AM_GBF_NOWAIT)) || !out || FAILED(out->GetPointer(&pixels)) || !pixels ||
        out->GetSize() < stride * h) {
        // The picture is released on every way out after decoding, so the decoder can have its
        // buffer back.
        ff->av_frame_unref(picture_);
        ++dropped_;
        return S_OK;
    }
    // Returns the same scaler while the parameters stay the same and replaces it when they differ,
    // for instance when the input changes between PAL and NTSC. BGRA is the byte order of RGB32 in
    // memory.
    scaler_ = ff->sws_getCachedContext(scaler_, kWidth, h, static_cast<AVPixelFormat>(picture_->format), kWidth, h,
                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_) {
        ff->av_frame_unref(picture_);
        ++dropped_;
        return S_OK;
    }
    // Bottom-up: the picture's first row is the buffer's last.
    uint8_t* rows[4] = {pixels + static_cast<ptrdiff_t>(h - 1) * stride, nullptr, nullptr, nullptr};
    // The negative stride steps back one row at a time. For PAL, row 0 goes to byte 575 * 2880 =
    // 1656000 and row 575 to byte 0.
    const int strides[4] = {-stride, 0, 0, 0};
    ff->sws_scale(scaler_, picture_->data, picture_->linesize, 0, h, rows, strides);
    ff->av_frame_unref(picture_);
    // From here on only the two samples are used, so a slow receiver doesn't hold up a
    // reconnection that needs the lock.
    guard.unlock();

    out->SetActualDataLength(stride * h);
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    // A sample may have both times, a start alone or none. The picture gets just what the frame
    // had, since an invented time would upset the renderer's schedule.
    const HRESULT timed = sample->GetTime(&start, &end);
    if (timed == S_OK)
        out->SetTime(&start, &end);
    else if (timed == VFW_S_NO_STOP_TIME)
        out->SetTime(&start, nullptr);
    LONGLONG mediaStart = 0;
    LONGLONG mediaEnd = 0;
    if (sample->GetMediaTime(&mediaStart, &mediaEnd) == S_OK)
        out->SetMediaTime(&mediaStart, &mediaEnd);
    out->SetSyncPoint(TRUE);
    // IsDiscontinuity answers S_FALSE for no, which is a success code, so the comparison has to be
    // with S_OK. The same goes for IsPreroll.
    out->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
    out->SetPreroll(sample->IsPreroll() == S_OK);
    const HRESULT hr = out_.deliver(out.get());
    // A decoder without a receiver is no reason for the sender to stop. Other results go back to
    // it, so a refusal downstream does reach the source.
    return hr == VFW_E_NOT_CONNECTED ? S_OK : hr;
}

} // namespace

HRESULT createDvDecoder(IUnknown* outer, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto* decoder = new (std::nothrow) DvDecoder;
    if (!decoder)
        return E_OUTOFMEMORY;
    const HRESULT hr = decoder->QueryInterface(iid, object);
    // Drops the creator's own reference. After a successful query the caller holds the one that
    // remains; after a failed one this destroys the decoder.
    decoder->Release();
    return hr;
}

} // namespace platform::dshow::dv
