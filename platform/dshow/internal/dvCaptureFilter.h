#pragma once

// The DV capture filter of every DV camera and of DV files: one output pin "Output" of the
// capture category, carrying 'iavs'/'dvsd' whole DIF frames stamped with stream times.

#include "platform/dshow/internal/dvFormat.h"
#include "platform/dshow/kit/filter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::dshowkit {
class OutputPin;
}

namespace platform::dshow::dv {

// Frames a capture filter fetches itself.
class FrameSupply {
public:
    virtual ~FrameSupply() = default;
    // Writes frame k (frameSize bytes); false when there is none.
    virtual bool frame(uint64_t k, BYTE* out) = 0;
};

enum class Pace {
    // Endless, frame k at k periods of stream time by the graph's clock (a clock of its own
    // when the graph has none, as a camera keeps its pace).
    Live,
    // The supply's frames once, by the graph's clock (as fast as they are taken without one),
    // with positions (IMediaSeeking) and the end of the stream after the last.
    Once,
    // Connects and runs, and never delivers.
    Silent,
    // Frames are handed in by push() as they come.
    Pushed,
};

class DvCaptureFilter : public platform::dshowkit::Filter, public IMediaSeeking {
public:
    // A new filter with one reference for the caller. `frames` is the supply's length for Once.
    static DvCaptureFilter* create(System system, Pace pace, std::unique_ptr<FrameSupply> supply,
                                   uint64_t frames = 0);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return Filter::AddRef(); }
    ULONG Release() override { return Filter::Release(); }

    // Positions of a filter that plays once (dvCaptureFilter_seeking.cpp).
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetCurrentPosition(LONGLONG* position) override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;

    System system() const { return system_; }

    // A frame as it came from a camera: delivered at once, stamped with the stream time of its
    // arrival, without waiting for a buffer. False when it is not delivered (the filter is not
    // running, no buffer is free, or it is not one whole frame of the filter's system).
    bool push(const BYTE* data, size_t length);
    // Frames push() did not deliver.
    unsigned long refused() const { return refused_; }

protected:
    DvCaptureFilter(System system, Pace pace, std::unique_ptr<FrameSupply> supply, uint64_t frames);
    ~DvCaptureFilter() override;

    HRESULT queryExtra(REFIID iid, void** object) override;
    void onStop() override;
    void onPause(FILTER_STATE from) override;
    void onRun(REFERENCE_TIME start) override;

private:
    using Steady = std::chrono::steady_clock;

    void endThread();
    void streamLoop();
    // A sample holding frame k, or empty when none can be had.
    platform::dshowkit::ComPtr<IMediaSample> prepare(uint64_t k);
    // Stamps and delivers; the first sample of a stream is a discontinuity.
    void send(IMediaSample* sample, REFERENCE_TIME start, uint64_t k);
    // Whether frames wait for their time, and the stream time now.
    bool paced();
    REFERENCE_TIME now();
    REFERENCE_TIME ownStreamTime();

    const System system_;
    const Pace pace_;
    const std::unique_ptr<FrameSupply> supply_;
    const uint64_t frames_;
    platform::dshowkit::OutputPin& out_;

    std::mutex lock_;
    std::condition_variable changed_;
    std::thread thread_;
    bool running_ = false;
    bool ending_ = false;
    bool resync_ = false;      // the next frame starts a new segment at the present stream time
    bool endSent_ = false;
    uint64_t next_ = 0;        // the next frame to deliver
    uint64_t stop_ = 0;        // Once: where the stream ends
    uint64_t segmentFrame_ = 0; // the frame the segment started with
    REFERENCE_TIME segmentStart_ = 0; // and its stream time
    std::atomic<bool> first_{true};

    // The stream time of a filter without the graph's clock: steady time since the run began,
    // less the pauses.
    std::mutex ownLock_;
    Steady::time_point ownBase_{};
    Steady::time_point pausedAt_{};
    bool ownPaused_ = true;

    std::atomic<unsigned long> refused_{0};
};

} // namespace platform::dshow::dv
