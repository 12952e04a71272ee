// What the DV tests share.

#include "platform/dshow/tests/dvSupport.h"

#include "platform/com/oleauto.h"
#include "platform/com/classes.h"
#include "platform/dshow/kit/pins.h"
#include "platform/dshow/syntheticDv.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vtest {

namespace {

const CLSID kFrameSinkClass = {0x7E57A001, 0x0D01, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x21}};
const CLSID kByteSourceClass = {0x7E57A001, 0x0D02, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x22}};
constexpr const char* kVariable = "VPLATFORM_DV_DEVICES";

} // namespace

DvDevicesGuard::DvDevicesGuard(const std::string& value)
{
    // The value is copied into a string before setenv runs, since setenv may invalidate what
    // getenv returned. old_ stays empty only when the variable was unset, so the destructor can
    // tell that from a variable set to an empty string.
    if (const char* v = std::getenv(kVariable))
        old_ = v;
    ::setenv(kVariable, value.c_str(), 1);
}

DvDevicesGuard::~DvDevicesGuard()
{
    if (old_)
        ::setenv(kVariable, old_->c_str(), 1);
    else
        ::unsetenv(kVariable);
}

namespace {

// Stops as soon as visit returns false. The moniker is only lent to visit: it is released at the
// end of each round, so a visitor that wants to keep it needs its own reference.
template <typename Visit>
void visitDevices(const CLSID& category, Visit visit)
{
    ComPtr<ICreateDevEnum> devices;
    ComPtr<IEnumMoniker> list;
    // An empty category answers S_FALSE, a success code, and gives no enumerator. The test is
    // therefore against S_OK; FAILED would let a null list through to the loop.
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.outVoid())) ||
        devices->CreateClassEnumerator(category, list.out(), 0) != S_OK)
        return;
    IMoniker* m = nullptr;
    ULONG fetched = 0;
    while (list->Next(1, &m, &fetched) == S_OK && fetched == 1) {
        // Takes over the reference Next handed out, so the continue and the return below both
        // release it.
        ComPtr<IMoniker> moniker(m);
        LPOLESTR name = nullptr;
        if (FAILED(moniker->GetDisplayName(nullptr, nullptr, &name)) || !name)
            continue;
        const std::u16string text(name);
        CoTaskMemFree(name);
        if (!visit(text, moniker.get()))
            return;
    }
}

} // namespace

std::vector<std::u16string> deviceNames(const CLSID& category)
{
    std::vector<std::u16string> out;
    visitDevices(category, [&](const std::u16string& name, IMoniker*) {
        out.push_back(name);
        return true;
    });
    return out;
}

ComPtr<IBaseFilter> bindDevice(const CLSID& category, const std::u16string& displayName)
{
    ComPtr<IBaseFilter> filter;
    visitDevices(category, [&](const std::u16string& name, IMoniker* moniker) {
        if (name != displayName)
            return true;
        // The result is not looked at: a failed bind ends the walk as well, and the caller can't
        // tell it from an unknown name.
        moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.outVoid());
        return false;
    });
    return filter;
}

FrameSink* FrameSink::create(const GUID& major, Bytes bytes)
{
    return new FrameSink(major, bytes);
}

FrameSink::FrameSink(const GUID& major, Bytes bytes) : Filter(kFrameSinkClass), bytes_(bytes)
{
    auto& in = addInput(u"Input");
    if (major != GUID_NULL)
        in.setTypes({platform::dshowkit::MediaType(major, GUID_NULL)});
}

HRESULT FrameSink::receive(platform::dshowkit::InputPin&, IMediaSample* sample)
{
    ReceivedFrame f;
    // Taken first, so that neither copying the bytes nor waiting for the lock shifts the recorded
    // arrival.
    f.arrival = std::chrono::steady_clock::now();
    REFERENCE_TIME end = 0;
    const HRESULT timed = sample->GetTime(&f.start, &end);
    // A sample with a start but no stop time still counts as timed, as only the start is kept.
    f.timed = timed == S_OK || timed == VFW_S_NO_STOP_TIME;
    LONGLONG mediaEnd = 0;
    if (sample->GetMediaTime(&f.mediaStart, &mediaEnd) != S_OK)
        f.mediaStart = -1;
    BYTE* data = nullptr;
    if (bytes_ == Bytes::Keep && SUCCEEDED(sample->GetPointer(&data)) && data)
        f.bytes.assign(data, data + sample->GetActualDataLength());
    std::lock_guard<std::mutex> guard(lock_);
    frames_.push_back(std::move(f));
    return S_OK;
}

void FrameSink::endOfStream(platform::dshowkit::InputPin&)
{
    // lock_ is not held during notify, so code it reaches may call the sink's getters without a
    // deadlock. The count rises after the report, so a test that sees it knows the report was
    // made.
    if (notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)))) {
        std::lock_guard<std::mutex> guard(lock_);
        ++ends_;
    }
}

std::vector<ReceivedFrame> FrameSink::frames() const
{
    // Returns a copy, so a test can walk it while samples still arrive. With Bytes::Keep that
    // copies every stored byte; count() is cheaper for polling.
    std::lock_guard<std::mutex> guard(lock_);
    return frames_;
}

size_t FrameSink::count() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return frames_.size();
}

int FrameSink::endsOfStream() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return ends_;
}

ByteSource* ByteSource::create(const platform::dshowkit::MediaType& type, LONG bufferSize)
{
    return new ByteSource(type, bufferSize);
}

ByteSource::ByteSource(const platform::dshowkit::MediaType& type, LONG bufferSize)
    : Filter(kByteSourceClass), out_(addOutput(u"Output"))
{
    out_.setTypes({type});
    out_.setBuffers(2, bufferSize);
}

HRESULT ByteSource::send(const void* data, LONG length, const REFERENCE_TIME* start)
{
    ComPtr<IMediaSample> sample;
    HRESULT hr = out_.getBuffer(sample.out());
    if (FAILED(hr))
        return hr;
    BYTE* buffer = nullptr;
    // GetSize is the buffer's capacity, so this check keeps the copy below inside it; a length
    // equal to the capacity still fits.
    if (FAILED(sample->GetPointer(&buffer)) || sample->GetSize() < length)
        return E_FAIL;
    std::memcpy(buffer, data, static_cast<size_t>(length));
    sample->SetActualDataLength(length);
    if (start) {
        REFERENCE_TIME s = *start;
        // Times are in units of 100 ns, so each sample lasts 40 ms: a start of 1200000 ends at
        // 1600000.
        REFERENCE_TIME e = s + 400000;
        sample->SetTime(&s, &e);
    }
    return out_.deliver(sample.get());
}

bool writeDvFile(const std::string& path, bool pal, uint64_t first, uint64_t count)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = true;
    // With first 3 and count 2 this writes frames 3 and 4. A count of 0 leaves an empty file and
    // succeeds.
    for (uint64_t k = first; ok && k < first + count; ++k) {
        const std::vector<uint8_t> frame = platform::syntheticDvFrame(pal, k);
        ok = !frame.empty() && std::fwrite(frame.data(), 1, frame.size(), f) == frame.size();
    }
    // fclose stands first so that it runs even after a failed write; its own failure counts too,
    // since buffered data may only reach the disk here. A failed call leaves the partial file
    // behind.
    return std::fclose(f) == 0 && ok;
}

std::optional<platform::Pixels> decodeDvFrame(const std::vector<uint8_t>& frame)
{
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    AVCodecContext* c = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    AVFrame* picture = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // libavcodec may read past the end of a packet, so the frame is copied into a buffer with the
    // zeroed padding it asks for.
    std::vector<uint8_t> input(frame.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(input.data(), frame.data(), frame.size());
    std::optional<platform::Pixels> out;
    if (c && picture && packet && avcodec_open2(c, decoder, nullptr) == 0) {
        packet->data = input.data();
        packet->size = static_cast<int>(frame.size());
        if (avcodec_send_packet(c, packet) == 0 && avcodec_receive_frame(c, picture) == 0) {
            platform::Pixels p;
            p.width = picture->width;
            p.height = picture->height;
            p.data.resize(static_cast<size_t>(p.width) * p.height);
            // Source and target sizes are equal, so only the pixel format changes.
            SwsContext* s = sws_getContext(p.width, p.height, static_cast<AVPixelFormat>(picture->format), p.width,
                                           p.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (s) {
                uint8_t* rows[4] = {reinterpret_cast<uint8_t*>(p.data.data()), nullptr, nullptr, nullptr};
                const int strides[4] = {p.width * 4, 0, 0, 0};
                sws_scale(s, picture->data, picture->linesize, 0, p.height, rows, strides);
                sws_freeContext(s);
                // BGRA bytes read as a little-endian number are 0xAARRGGBB; the mask clears the
                // alpha, so 0xFF102030 becomes 0x00102030.
                for (uint32_t& px : p.data)
                    px &= 0x00FFFFFF;
                out = std::move(p);
            }
        }
        // The packet only borrowed the vector's memory, so the pointer is taken back before the
        // packet is freed.
        packet->data = nullptr;
        packet->size = 0;
    }
    // These calls accept pointers to null, so one exit serves every failure above, including a
    // missing decoder.
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&c);
    return out;
}

} // namespace vtest
