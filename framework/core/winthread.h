#pragma once

#include "framework/core/event.h"
#include "framework/core/export.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vwin {

// The framework's worker thread: a class derives from it, implements run() and calls start();
// the loop in run() asks finishing() whether it should stop. Each thread joins the
// multithreaded COM apartment before run() starts.
//
// A thread is never killed: whatever gives up on a thread (start on a running object, stop with
// a grace time, terminate, the destructor) asks it to stop, gives it its grace time, and then
// logs and waits for it as long as it takes, because a killed thread would leave its locks
// taken and its data half changed. A thread never waits for itself: called on the thread
// itself these only ask. Every framework wait made on the thread also ends, as on a time-out,
// once the thread is asked to stop, so a worker blocked in a wait notices the request at once.
//
// A derived class stops its thread in its own destructor: run() is gone once the derived part
// is destroyed.
class V_EXPORT winthread {
public:
    winthread();
    // Not copyable: a copy would share a thread whose run() belongs to the original.
    winthread(const winthread&) = delete;
    winthread& operator=(const winthread&) = delete;
    virtual ~winthread();

    // Stops an earlier thread of this object (100 ms grace) and starts a new one at once.
    void start();
    // Asks the thread to stop; with `ms` not 0 also waits for it (`ms` of grace).
    void stop(uint32_t ms);
    // Asks the thread to stop and waits for it to end; then the object holds no thread.
    void terminate();
    // For the loop in run(): waits up to `ms` for the stop request or, when `other` is given,
    // for that handle too. True when the stop request is there (it wins when both are).
    bool finishing(int ms = 0, void* other = nullptr) const;
    // Whether the stop request is there, without waiting: for a loop that looks once per pass
    // and waits elsewhere (a suspension is not held here).
    bool stopRequested() const { return _stopRequested.load(std::memory_order_acquire); }
    // Whether the calling thread is a framework thread asked to stop. A wait the framework does
    // not make itself (one for room in a window's queue) looks here, so that it too ends when the
    // thread's owner closes it. False on any other thread.
    static bool stopAsked();
    // No thread was started, or run() has returned (or finish() was called).
    bool finished() const;
    bool running() const;
#if defined(V_FRAMEWORK_CLASSIC)
    // The older build's answer: true when no thread was started or when the thread has not
    // finished within `ms`; false when it finished.
#else
    // True when no thread was started or it finishes within `ms`.
#endif
    bool wait(uint32_t ms) const;
    // Suspension holds the thread at its next wait. True when it had been running.
    bool suspend();
    // True when the thread runs again.
    bool resume();

    // Clamped to -15 ... 15; on `thread` (a thread handle) or, with null, the calling thread.
    static void setPriority(int priority, void* thread = nullptr);
    // Sets the ideal processor where the system has that notion (this one has not).
    static void setProcessor(int processor, void* thread = nullptr);
    static unsigned processorCount();

protected:
    virtual void run() = 0;
    // Marks the work as finished while the thread still runs.
    void finish();
    // The calling thread is this object's thread.
    bool ownThread() const;

private:
    static uint32_t _entry(void* self);
    // Asks the thread to stop and, unless it is the calling thread, waits for its end: `grace`
    // ms, then as long as it takes. Then the object holds no thread.
    void _end(uint32_t grace);
    void* _heldThread() const;

    vcore::event _stop;
    std::atomic<bool> _stopRequested{false}; // set and cleared with _stop
    vcore::event _finished;
    mutable std::mutex _lock; // guards the two fields below
    void* _thread = nullptr;  // owned; signalled when the thread has really ended
    uint32_t _threadId = 0;
};

} // namespace vwin
