#pragma once

// Fixtures shared by Strelka's tests: a log callback that keeps every line, a clock whose
// counter and timer ticks the test drives, a NAL source the test feeds by hand, and a gate that
// holds the live decoders back.

#include "strelka/CDecoderGate.h"
#include "strelka/CLogHandler.h"
#include "strelka/CPublisherClock.h"
#include "strelka/FramedSource.h"
#include "strelka/RtspLibTypes.h"
#include "tests/support/rtsp/h264TestStream.h"
#include "tests/support/rtsp/rtspTestServer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace strelkatest {

struct LogLine {
    int level;
    std::string format;
    std::string text;
};

class LogCapture {
public:
    LogCapture();

    CLogHandler* handler() { return &m_handler; }
    std::vector<LogLine> lines() const;
    // Lines whose text equals `text`.
    int count(const std::string& text) const;
    // Levels of the lines whose text equals `text`, in order.
    std::vector<int> levels(const std::string& text) const;
    bool contains(const std::string& text) const { return count(text) > 0; }
    // The texts of all lines of `level` run together: the stream environment writes a
    // message in pieces, one line each.
    std::string joined(int level) const;
    // Texts of the lines of `level`, in order.
    std::vector<std::string> texts(int level) const;

    // A log callback for the facade, with the capture as user value.
    static void onLog(void* user, int level, const char* format, va_list arguments);

private:
    CLogHandler m_handler;
    mutable std::mutex m_lock;
    std::vector<LogLine> m_lines;
};

class FakeClock final : public CPublisherClock {
public:
    int64_t counter() override { return m_counter; }
    int64_t frequency() override { return 1000; }
    void sleepMs(unsigned) override { ++m_sleeps; }
    bool createTimer(HANDLE* timer, WAITORTIMERCALLBACK tick, void* parameter, DWORD dueTime,
                     DWORD period) override;
    bool deleteTimer(HANDLE timer) override;

    // Milliseconds, since the frequency is 1000.
    void advance(int64_t ms) { m_counter += ms; }
    // Runs one tick of the live timer on the calling thread; false when none runs.
    bool tick();
    bool timerRunning() const;
    DWORD period() const;
    int timersCreated() const;
    int sleeps() const { return m_sleeps; }

private:
    std::atomic<int64_t> m_counter{1000000};
    std::atomic<int> m_sleeps{0};
    // Held through a tick, so deleting the timer waits for it, as with the real one.
    mutable std::recursive_mutex m_lock;
    WAITORTIMERCALLBACK m_tick = nullptr;
    void* m_parameter = nullptr;
    DWORD m_period = 0;
    int m_created = 0;
    int m_handle = 0;
};

struct Published {
    uint64_t frameNumber;
    RtspLib::_eSCANNING_TYPE scanningType;
    RtspLib::_eAVPictureType pictureType;
    int width;
    int height;
    int stride;
    std::vector<uint8_t> pixels;

    // Mean of the blue, green and red bytes over the picture.
    double brightness() const;
    // Mean of blue, green and red at one pixel.
    int brightnessAt(int x, int y) const;
};

// Keeps every picture the frame callback delivers.
class FrameRecorder {
public:
    static void onFrame(void* user, unsigned char* picture, int stride, int width, int height,
                        RtspLib::_eSCANNING_TYPE scanningType,
                        RtspLib::_eAVPictureType pictureType, uint64_t frameNumber);
    std::vector<Published> pictures() const;
    size_t size() const;
    std::vector<uint64_t> frameNumbers() const;
    void clear();

private:
    mutable std::mutex m_lock;
    std::vector<Published> m_pictures;
};

// Pictures that show their own number, 0 to 255, as eight bands across them: a bright band for a
// one, the highest bit on the left. Painted at least this wide, they survive the encoder.
constexpr int kNumberedWidth = 128;
// Paints picture `index` (modulo 256), as H264StreamOptions::paint.
void paintNumber(uint8_t* y, int stride, int width, int height, int index);
// The number a decoded picture shows, -1 when a band is neither bright nor dark.
int numberShown(const Published& picture);

// The shapes of H.264 that cameras send, each picture showing its own number: the table the
// numbering tests run over.
struct StreamShape {
    const char* name;
    vtest::H264StreamOptions options;
};
// Each shape with `frames` pictures of kNumberedWidth x 48 at 25 a second, a key picture every
// second (open groups: every 24 pictures, so that B-pictures lead each group).
std::vector<StreamShape> streamShapes(int frames);

// The chunks an RTSP camera's payloader hands over for a stream: the parameter-set block, then
// each NAL unit behind a start code, with the stream's parameter sets again ahead of every IDR
// slice (as the test server's payloader sends them, also between the slices of one picture).
std::vector<vtest::Bytes> cameraChunks(const vtest::H264Stream& stream);

// Hands the sink one NAL unit per deliver(), as the depayloader does on the event loop.
class FakeSource final : public FramedSource {
public:
    void getNextFrame(std::vector<unsigned char>& to, afterGettingFunc afterGetting,
                      void* afterGettingClientData, onCloseFunc onClose,
                      void* onCloseClientData) override;
    void stopGettingFrames() override { m_to = nullptr; }

    // False when the sink has not asked for a unit.
    bool deliver(const std::vector<uint8_t>& nal, unsigned numTruncatedBytes = 0,
                 int64_t presentationTime = kNoPresentationTime);
    bool close();
    bool pending() const { return m_to != nullptr; }

private:
    std::vector<unsigned char>* m_to = nullptr;
    afterGettingFunc m_afterGetting = nullptr;
    void* m_afterGettingClientData = nullptr;
    onCloseFunc m_onClose = nullptr;
    void* m_onCloseClientData = nullptr;
};

// Writes the stream as a recording would hold it to "served.h264" in the working directory
// and starts the server on it, serving it at /file; false when either failed.
bool serveOnce(vtest::RtspTestServer& server, const vtest::H264Stream& stream,
               vtest::RtspTestServer::Pace pace = vtest::RtspTestServer::Pace::OwnTiming);

// Holds every live decoder of the process back while closed, as a busy machine does: the units
// wait in the decoders' queues, as many as they hold. Installed, closed, for its lifetime; open
// when it goes, and the gate before comes back.
class DecoderGate {
public:
    DecoderGate();
    ~DecoderGate();
    DecoderGate(const DecoderGate&) = delete;
    DecoderGate& operator=(const DecoderGate&) = delete;

    void open();
    void close();

private:
    class Gate final : public CDecoderGate {
    public:
        bool waitOpen(std::chrono::milliseconds timeout) override;
        void set(bool open);

    private:
        std::mutex m_lock;
        std::condition_variable m_changed;
        bool m_open = false;
    };

    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    std::shared_ptr<CDecoderGate> m_previous;
};

} // namespace strelkatest
