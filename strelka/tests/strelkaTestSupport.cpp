#include "strelka/tests/strelkaTestSupport.h"

#include "tests/support/tempDir.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace strelkatest {

LogCapture::LogCapture()
{
    m_handler.set(&LogCapture::onLog, this);
}

void LogCapture::onLog(void* user, int level, const char* format, va_list arguments)
{
    auto* self = static_cast<LogCapture*>(user);
    // Formatted as a caller does it.
    char text[4096];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::lock_guard<std::mutex> guard(self->m_lock);
    self->m_lines.push_back({level, format, text});
}

std::vector<LogLine> LogCapture::lines() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
}

int LogCapture::count(const std::string& text) const
{
    int n = 0;
    for (const LogLine& line : lines())
        n += line.text == text;
    return n;
}

std::vector<int> LogCapture::levels(const std::string& text) const
{
    std::vector<int> found;
    for (const LogLine& line : lines())
        if (line.text == text)
            found.push_back(line.level);
    return found;
}

std::string LogCapture::joined(int level) const
{
    std::string all;
    for (const LogLine& line : lines())
        if (line.level == level)
            all += line.text;
    return all;
}

std::vector<std::string> LogCapture::texts(int level) const
{
    std::vector<std::string> found;
    for (const LogLine& line : lines())
        if (line.level == level)
            found.push_back(line.text);
    return found;
}

double Published::brightness() const
{
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            sum += brightnessAt(x, y);
    return width > 0 && height > 0 ? sum / (width * height) : 0;
}

int Published::brightnessAt(int x, int y) const
{
    const uint8_t* p = pixels.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
    return (p[0] + p[1] + p[2]) / 3;
}

void FrameRecorder::onFrame(void* user, unsigned char* picture, int stride, int width, int height,
                            RtspLib::_eSCANNING_TYPE scanningType,
                            RtspLib::_eAVPictureType pictureType, uint64_t frameNumber)
{
    auto* self = static_cast<FrameRecorder*>(user);
    Published p{frameNumber, scanningType, pictureType, width, height, stride, {}};
    // The buffer is only valid during the call.
    p.pixels.assign(picture, picture + static_cast<size_t>(stride) * height);
    std::lock_guard<std::mutex> guard(self->m_lock);
    self->m_pictures.push_back(std::move(p));
}

std::vector<Published> FrameRecorder::pictures() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pictures;
}

size_t FrameRecorder::size() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pictures.size();
}

std::vector<uint64_t> FrameRecorder::frameNumbers() const
{
    std::vector<uint64_t> numbers;
    for (const Published& p : pictures())
        numbers.push_back(p.frameNumber);
    return numbers;
}

void FrameRecorder::clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pictures.clear();
}

bool FakeClock::createTimer(HANDLE* timer, WAITORTIMERCALLBACK tick, void* parameter, DWORD,
                            DWORD period)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_tick)
        return false;
    m_tick = tick;
    m_parameter = parameter;
    m_period = period;
    ++m_created;
    *timer = &m_handle;
    return true;
}

bool FakeClock::deleteTimer(HANDLE timer)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (timer != &m_handle || !m_tick)
        return false;
    m_tick = nullptr;
    m_parameter = nullptr;
    return true;
}

bool FakeClock::tick()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_tick)
        return false;
    m_tick(m_parameter, TRUE);
    return true;
}

bool FakeClock::timerRunning() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_tick != nullptr;
}

DWORD FakeClock::period() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_period;
}

int FakeClock::timersCreated() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_created;
}

namespace {

constexpr int kBands = 8;
constexpr int kBandWidth = kNumberedWidth / kBands;

} // namespace

void paintNumber(uint8_t* y, int stride, int width, int height, int index)
{
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const int bit = kBands - 1 - col / kBandWidth;
            y[row * stride + col] = bit >= 0 && ((index & 0xFF) >> bit) & 1 ? 235 : 16;
        }
}

int numberShown(const Published& picture)
{
    int number = 0;
    for (int band = 0; band < kBands; ++band) {
        const int level =
            picture.brightnessAt(band * kBandWidth + kBandWidth / 2, picture.height / 2);
        if (level > 64 && level < 192)
            return -1;
        number = number << 1 | (level >= 192 ? 1 : 0);
    }
    return number;
}

void FakeSource::getNextFrame(std::vector<unsigned char>& to, afterGettingFunc afterGetting,
                              void* afterGettingClientData, onCloseFunc onClose,
                              void* onCloseClientData)
{
    m_to = &to;
    m_afterGetting = afterGetting;
    m_afterGettingClientData = afterGettingClientData;
    m_onClose = onClose;
    m_onCloseClientData = onCloseClientData;
}

bool FakeSource::deliver(const std::vector<uint8_t>& nal, unsigned numTruncatedBytes,
                         int64_t presentationTime)
{
    if (!m_to)
        return false;
    std::vector<unsigned char>& to = *m_to;
    m_to = nullptr;
    if (to.size() < nal.size())
        to.resize(nal.size());
    std::copy(nal.begin(), nal.end(), to.begin());
    m_afterGetting(m_afterGettingClientData, static_cast<unsigned>(nal.size()),
                   numTruncatedBytes, presentationTime);
    return true;
}

bool FakeSource::close()
{
    if (!m_to)
        return false;
    m_to = nullptr;
    m_onClose(m_onCloseClientData);
    return true;
}

std::vector<StreamShape> streamShapes(int frames)
{
    auto shape = [frames](int gop) {
        vtest::H264StreamOptions o;
        o.width = kNumberedWidth;
        o.height = 48;
        o.frames = frames;
        o.gop = gop;
        o.paint = paintNumber;
        return o;
    };
    std::vector<StreamShape> shapes;
    shapes.push_back({"IdrGroups", shape(25)});
    StreamShape open{"OpenGroups", shape(24)};
    open.options.bFrames = 2;
    open.options.openGop = true;
    shapes.push_back(open);
    StreamShape b{"BPictures", shape(25)};
    b.options.bFrames = 2;
    shapes.push_back(b);
    StreamShape refresh{"IntraRefresh", shape(25)};
    refresh.options.intraRefresh = true;
    shapes.push_back(refresh);
    StreamShape slices{"ThreeSlicesWithDelimiters", shape(25)};
    slices.options.slices = 3;
    slices.options.accessUnitDelimiters = true;
    shapes.push_back(slices);
    StreamShape filler{"SeiAndFiller", shape(25)};
    filler.options.seiAndFiller = true;
    shapes.push_back(filler);
    StreamShape untimed{"NoTiming", shape(25)};
    untimed.options.timing = false;
    shapes.push_back(untimed);
    StreamShape changed{"ParameterSetsChanged", shape(25)};
    changed.options.changeParametersAt = frames / 2;
    shapes.push_back(changed);
    return shapes;
}

std::vector<vtest::Bytes> cameraChunks(const vtest::H264Stream& stream)
{
    std::vector<vtest::Bytes> chunks{stream.parameterSetBlock()};
    vtest::Bytes sps = stream.sps;
    vtest::Bytes pps = stream.pps;
    for (const vtest::Bytes& nal : stream.nalUnits()) {
        const int type = nal.empty() ? 0 : nal[0] & 0x1F;
        if (type == 7)
            sps = nal;
        if (type == 8)
            pps = nal;
        if (type == 5) {
            chunks.push_back(vtest::chunkOf(sps));
            chunks.push_back(vtest::chunkOf(pps));
        }
        chunks.push_back(vtest::chunkOf(nal));
    }
    return chunks;
}

bool serveOnce(vtest::RtspTestServer& server, const vtest::H264Stream& stream,
               vtest::RtspTestServer::Pace pace)
{
    std::string bytes;
    for (const vtest::Bytes& chunk : stream.chunks())
        bytes.append(chunk.begin(), chunk.end());
    char folder[4096];
    if (!::getcwd(folder, sizeof folder))
        return false;
    // The server runs elsewhere: it takes the file by its whole path.
    const std::string served = std::string(folder) + "/served.h264";
    return vtest::writeFile(served, bytes) && server.start(served, pace);
}

DecoderGate::DecoderGate()
{
    m_previous = CDecoderGate::install(m_gate);
}

DecoderGate::~DecoderGate()
{
    // A decoder that took the gate before it went still finds it, open.
    open();
    CDecoderGate::install(m_previous);
}

void DecoderGate::open()
{
    m_gate->set(true);
}

void DecoderGate::close()
{
    m_gate->set(false);
}

bool DecoderGate::Gate::waitOpen(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, timeout, [this] { return m_open; });
}

void DecoderGate::Gate::set(bool open)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_open = open;
    }
    m_changed.notify_all();
}

} // namespace strelkatest
