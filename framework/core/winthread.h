#pragma once

#include "framework/core/event.h"
#include "framework/core/export.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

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
// Every start makes a run of its own, with its own stop request: a request made to one run is
// never undone by a later start, and a thread that was let go (release) still sees its own.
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
    // and waits elsewhere (a suspension is not held here). On a thread of this object, its own
    // run's request; elsewhere the request of the run started last.
    bool stopRequested() const;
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
    // The calling thread is a thread of this object (the one running now, or one let go).
    bool ownThread() const;

    // Starts as start() does; run() on the new thread finds `context` through runContext().
    // `heldWhileRunning` is let go on the new thread right after run() has returned, before the
    // thread is seen as finished: a run that holds its own object that way may end as the last
    // holder of it, and the object is then destroyed on its own thread, which the destructors
    // allow. It is let go at once when no thread could be started.
    void start(std::shared_ptr<void> context, std::shared_ptr<void> heldWhileRunning = nullptr);
    // The context given to the start of the calling thread's run; null on any other thread.
    void* runContext() const;
    // Called on the asking thread right after a run's stop request is set, with that run's
    // context: a run() that waits on something the framework's waits do not watch (a socket)
    // wakes there, so the request is never missed. Nothing by default.
    virtual void stopAsked(void* context);
    // Asks the thread to stop and waits up to `ms` for its end. A thread that has not ended by
    // then is let go: it keeps its stop request and ends by itself later, and the object holds
    // no thread meanwhile, so it may start another. True when the thread ended (or there was
    // none, or it is the calling thread, which is only asked).
    bool release(uint32_t ms);
    // Waits for every thread let go to end, as long as it takes. A derived class whose run()
    // uses its own members calls this in its destructor, after its own stop.
    void awaitReleased();
    // Whether a thread let go still runs.
    bool releasedRunning();

private:
    struct runRecord;
    using runPtr = std::shared_ptr<runRecord>;

    static uint32_t _entry(void* record);
    // Sets the run's stop request and tells stopAsked().
    void _ask(runRecord& r);
    // The calling thread's own run, when it is a thread of this object; else null.
    runRecord* _ownRun() const;
    // Asks the run to stop and, unless it is the calling thread's, waits for its end: `grace`
    // ms, then as long as it takes or, with `letGo`, not at all (the run joins the released).
    // True when it ended.
    bool _end(const runPtr& r, uint32_t grace, bool letGo);
    runPtr _current() const;
    void* _heldThread() const;
    // Closes the handles of released threads that have ended.
    void _reapReleased();

    mutable std::mutex _lock; // guards the two fields below
    runPtr _run;              // the run started last (before any start: one without a thread)
    std::vector<runPtr> _released;
};

} // namespace vwin
