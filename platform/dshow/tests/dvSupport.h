#pragma once

// What the DV tests share: the environment's camera list, device look-up, a sink that keeps what
// it receives, a source that sends what a test gives it, and DV files and pictures.

#include "platform/dshow/devices.h"
#include "platform/dshow/kit/filter.h"
#include "platform/dshow/kit/mediaType.h"
#include "platform/user/capture.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vtest {

using platform::dshowkit::ComPtr;

// VPLATFORM_DV_DEVICES for the life of the object; the old value comes back afterwards.
class DvDevicesGuard {
public:
    explicit DvDevicesGuard(const std::string& value);
    ~DvDevicesGuard();
    DvDevicesGuard(const DvDevicesGuard&) = delete;
    DvDevicesGuard& operator=(const DvDevicesGuard&) = delete;

private:
    std::optional<std::string> old_;
};

// The display names of a category's devices, in their order.
std::vector<std::u16string> deviceNames(const CLSID& category);
// The device of that display name bound to its filter; empty when there is none.
ComPtr<IBaseFilter> bindDevice(const CLSID& category, const std::u16string& displayName);

struct ReceivedFrame {
    std::vector<uint8_t> bytes; // empty unless the sink keeps them
    bool timed = false;
    REFERENCE_TIME start = 0;
    LONGLONG mediaStart = -1;
    std::chrono::steady_clock::time_point arrival;
};

// A renderer for tests: its input "Input" takes the major type it was made for (any with
// GUID_NULL), keeps a record of every sample and raises EC_COMPLETE at the end of the stream.
class FrameSink final : public platform::dshowkit::Filter {
public:
    enum class Bytes { Keep, Drop };
    // A new sink with one reference for the caller.
    static FrameSink* create(const GUID& major = GUID_NULL, Bytes bytes = Bytes::Keep);

    HRESULT receive(platform::dshowkit::InputPin& pin, IMediaSample* sample) override;
    void endOfStream(platform::dshowkit::InputPin& pin) override;

    std::vector<ReceivedFrame> frames() const;
    size_t count() const;
    int endsOfStream() const;

private:
    FrameSink(const GUID& major, Bytes bytes);
    ~FrameSink() override = default;

    const Bytes bytes_;
    mutable std::mutex lock_;
    std::vector<ReceivedFrame> frames_;
    int ends_ = 0;
};

// A source for tests: its output "Output" offers one media type and sends what the test hands
// it, on the test's thread.
class ByteSource final : public platform::dshowkit::Filter {
public:
    // A new source with one reference for the caller; buffers of `bufferSize` bytes.
    static ByteSource* create(const platform::dshowkit::MediaType& type, LONG bufferSize);

    // Delivers `length` bytes as one sample, with the start time when given.
    HRESULT send(const void* data, LONG length, const REFERENCE_TIME* start = nullptr);

private:
    ByteSource(const platform::dshowkit::MediaType& type, LONG bufferSize);
    ~ByteSource() override = default;

    platform::dshowkit::OutputPin& out_;
};

// Writes frames first to first + count - 1 of the synthetic camera to a raw DV file.
bool writeDvFile(const std::string& path, bool pal, uint64_t first, uint64_t count);
// A DV frame decoded as the decoder shows it (rows top-down, 0x00RRGGBB); nullopt when it
// does not decode.
std::optional<platform::Pixels> decodeDvFrame(const std::vector<uint8_t>& frame);

} // namespace vtest
