#pragma once

#include "platform/dshow/kit/filter.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vtest {

// One pin of a test filter. Output pins offer one type of the major type and subtype; input
// pins take any type and drop what they receive.
struct TestPin {
    std::u16string name;
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    GUID major = MEDIATYPE_Video;
    GUID subtype = MEDIASUBTYPE_dvsd;
    GUID category = GUID_NULL; // a pin category, told through IKsPropertySet
};

// A source filter for tests. While running, a thread of its own delivers frames to every
// connected output pin: each sample holds the frame number in its first four bytes (little
// endian) and carries the frame's stream times.
class TestSource final : public platform::dshowkit::Filter, public IMediaSeeking, public IMediaPosition {
public:
    enum class Delivery {
        None,   // connects and runs, delivers nothing
        Frames, // frames 0 to frames - 1 from the position, then end of stream
        Endless // a frame every period until stopped
    };
    enum class Positions {
        None,        // no position interface
        Seeking,     // IMediaSeeking: duration frames × period, seekable
        PositionOnly // IMediaPosition alone: duration and position in seconds
    };
    struct Options {
        std::vector<TestPin> pins{TestPin{u"Output"}};
        Delivery delivery = Delivery::None;
        LONG frames = 0;
        REFERENCE_TIME period = 400000;
        Positions positions = Positions::None;
        LONG sampleSize = 64;
    };

    // A new source with one reference for the caller.
    static TestSource* create(const Options& options);
    static TestSource* create() { return create(Options{}); }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return Filter::AddRef(); }
    ULONG Release() override { return Filter::Release(); }

    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetCurrentPosition(LONGLONG* position) override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT get_Duration(REFTIME* duration) override;
    HRESULT get_CurrentPosition(REFTIME* position) override;

    // Frames delivered to a pin so far.
    LONG delivered() const { return delivered_; }
    // Whether the delivery thread exists.
    bool streaming();
    // References held on the filter now, by anyone.
    ULONG references();

protected:
    HRESULT queryExtra(REFIID iid, void** object) override;
    void onStop() override;
    void onPause(FILTER_STATE from) override;
    void onRun(REFERENCE_TIME start) override;

private:
    explicit TestSource(const Options& options);
    ~TestSource() override;

    void endThread();
    void deliverLoop();
    void deliverFrame(LONG frame);
    REFERENCE_TIME duration() const { return options_.frames * options_.period; }

    const Options options_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool running_ = false;
    bool ending_ = false;
    bool endSent_ = false;
    LONG next_ = 0;                      // the next frame to deliver
    REFERENCE_TIME stopPosition_ = 0;    // where the stream ends
    std::atomic<LONG> delivered_{0};
    std::thread thread_;
};

} // namespace vtest
