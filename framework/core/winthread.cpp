#include "framework/core/winthread.h"

#include "framework/core/internal/threadStop.h"
#include "platform/com/apartment.h"
#include "platform/sys/debugLog.h"
#include "platform/sys/kernel.h"
#include "platform/sys/modules.h"
#include "platform/sys/threads.h"

#include <algorithm>
#include <atomic>

namespace vwin {

// One start of a thread: its own stop request and end, shared by the object and the thread, so
// that whatever happens to the object or to later starts, the thread still finds them.
struct winthread::runRecord {
    runRecord(winthread* o, std::shared_ptr<void> c)
        : stop(vcore::event::manualReset), finished(vcore::event::manualReset), owner(o), context(std::move(c))
    {
    }
    vcore::event stop;
    std::atomic<bool> stopRequested{false}; // set with `stop`
    vcore::event finished;
    winthread* const owner; // compared only once run() returned: the object may be gone by then
    const std::shared_ptr<void> context;
    // Set before the thread starts, let go by the thread once run() returned.
    std::shared_ptr<void> heldWhileRunning;
    // Owned; signalled when the thread has really ended. Guarded by the owner's lock.
    HANDLE thread = nullptr;
    DWORD threadId = 0;
};

namespace {

// The run of the framework thread that runs on the calling thread.
thread_local const void* currentRun = nullptr;

// How often a wait for a thread that ignores its stop request says so again.
constexpr DWORD kStillWaitingEvery = 10000;

} // namespace

winthread::winthread() : _run(std::make_shared<runRecord>(this, nullptr)) {}

winthread::~winthread()
{
    if (ownThread()) {
        // Nothing can wait here: the thread is below us on the stack. It must return from run() at
        // once; its run record outlives the object, so its waits still work.
        std::lock_guard<std::mutex> guard(_lock);
        if (_run->thread)
            CloseHandle(_run->thread);
        _run->thread = nullptr;
        return;
    }
    if (_heldThread())
        _end(_current(), 120, false);
    awaitReleased();
}

winthread::runPtr winthread::_current() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _run;
}

void* winthread::_heldThread() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _run->thread;
}

winthread::runRecord* winthread::_ownRun() const
{
    auto* own = static_cast<runRecord*>(const_cast<void*>(currentRun));
    return own && own->owner == this ? own : nullptr;
}

bool winthread::ownThread() const
{
    return _ownRun() != nullptr;
}

bool winthread::stopRequested() const
{
    if (const runRecord* own = _ownRun())
        return own->stopRequested.load(std::memory_order_acquire);
    return _current()->stopRequested.load(std::memory_order_acquire);
}

void* winthread::runContext() const
{
    const runRecord* own = _ownRun();
    return own ? own->context.get() : nullptr;
}

void winthread::stopAsked(void*) {}

void winthread::_ask(runRecord& r)
{
    // The request first, then the wake-up: whoever wakes finds the request already there.
    r.stopRequested.store(true, std::memory_order_release);
    r.stop.set();
    stopAsked(r.context.get());
}

bool winthread::_end(const runPtr& r, uint32_t grace, bool letGo)
{
    _ask(*r);
    if (static_cast<const void*>(r.get()) == currentRun)
        return true;
    HANDLE thread;
    {
        std::lock_guard<std::mutex> guard(_lock);
        thread = r->thread;
    }
    if (!thread)
        return true;
    // Joining waits are plain waits: a worker that is itself asked to stop still waits for the
    // threads it owns.
    if (WaitForSingleObject(thread, grace) != WAIT_OBJECT_0) {
        if (letGo) {
            platform::debugLog("threads", "thread %u did not stop within %u ms; going on without it",
                               GetThreadId(thread), grace);
            std::lock_guard<std::mutex> guard(_lock);
            if (r->thread == thread && std::find(_released.begin(), _released.end(), r) == _released.end())
                _released.push_back(r);
            if (_run == r) {
                // The object holds no thread from now on; its last request stays, as after a stop.
                _run = std::make_shared<runRecord>(this, nullptr);
                _run->stopRequested = true;
                _run->stop.set();
            }
            return false;
        }
        platform::debugLog("threads", "thread %u did not stop within %u ms; waiting for it", GetThreadId(thread),
                           grace);
        while (WaitForSingleObject(thread, kStillWaitingEvery) != WAIT_OBJECT_0)
            platform::debugLog("threads", "still waiting for thread %u to stop", GetThreadId(thread));
    }
    std::lock_guard<std::mutex> guard(_lock);
    if (r->thread == thread) {
        CloseHandle(thread);
        r->thread = nullptr;
        r->threadId = 0;
    }
    return true;
}

void winthread::_reapReleased()
{
    std::lock_guard<std::mutex> guard(_lock);
    auto kept = std::remove_if(_released.begin(), _released.end(), [](const runPtr& r) {
        if (!r->thread || WaitForSingleObject(r->thread, 0) != WAIT_OBJECT_0)
            return false;
        CloseHandle(r->thread);
        r->thread = nullptr;
        return true;
    });
    _released.erase(kept, _released.end());
}

bool winthread::releasedRunning()
{
    _reapReleased();
    std::lock_guard<std::mutex> guard(_lock);
    return !_released.empty();
}

void winthread::awaitReleased()
{
    std::vector<runPtr> released;
    {
        std::lock_guard<std::mutex> guard(_lock);
        released.swap(_released);
    }
    for (const runPtr& r : released) {
        // A thread let go that destroys its own object is below us on the stack.
        if (static_cast<const void*>(r.get()) == currentRun)
            continue;
        _end(r, kStillWaitingEvery, false);
    }
}

void winthread::start()
{
    start(nullptr);
}

void winthread::start(std::shared_ptr<void> context, std::shared_ptr<void> heldWhileRunning)
{
    if (ownThread()) {
        platform::debugLog("threads", "a thread cannot start itself again");
        return;
    }
    if (_heldThread())
        _end(_current(), 100, false);
    _reapReleased();
    auto r = std::make_shared<runRecord>(this, std::move(context));
    r->heldWhileRunning = std::move(heldWhileRunning);
    std::unique_lock<std::mutex> guard(_lock);
    _run = r;
    // The thread holds its run until it ends, whatever happens to the object meanwhile.
    auto* held = new runPtr(r);
    DWORD id = 0;
    r->thread = CreateThread(nullptr, 0, &winthread::_entry, held, 0, &id);
    r->threadId = r->thread ? id : 0;
    if (!r->thread) {
        delete held;
        platform::debugLog("threads", "no thread could be started");
        // Outside the lock: it may be the last hold of this very object.
        std::shared_ptr<void> unheld = std::move(r->heldWhileRunning);
        guard.unlock();
    }
}

uint32_t winthread::_entry(void* p)
{
    const std::unique_ptr<runPtr> held(static_cast<runPtr*>(p));
    runRecord& r = **held;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    currentRun = &r;
    vcore::internal::setCurrentStopEvent(r.stop.handle());
    // The owner is not touched after run(): it may be gone, and may have started another run.
    r.owner->run();
    // May destroy the owner, here on its own thread.
    r.heldWhileRunning.reset();
    vcore::internal::setCurrentStopEvent(nullptr);
    currentRun = nullptr;
    r.finished.set();
    return 0;
}

void winthread::stop(uint32_t ms)
{
    // On a thread of this object only its own run is asked: one let go must not stop a later run.
    if (runRecord* own = _ownRun()) {
        _ask(*own);
        return;
    }
    if (!_heldThread())
        return;
    if (ms == 0) {
        _ask(*_current());
        return;
    }
    _end(_current(), ms, false);
}

bool winthread::release(uint32_t ms)
{
    if (runRecord* own = _ownRun()) {
        _ask(*own);
        return true;
    }
    _reapReleased();
    if (!_heldThread())
        return true;
    return _end(_current(), ms, true);
}

void winthread::terminate()
{
    if (runRecord* own = _ownRun()) {
        _ask(*own);
        return;
    }
    if (!_heldThread())
        return;
    const runPtr r = _current();
    _end(r, 0, false);
    if (!ownThread())
        r->finished.set();
}

bool winthread::finishing(int ms, void* other) const
{
    const runRecord* own = _ownRun();
    const runPtr current = own ? nullptr : _current();
    HANDLE handles[2] = {current ? current->stop.handle() : own->stop.handle(), other};
    const DWORD count = other ? 2 : 1;
    const DWORD r = WaitForMultipleObjects(count, handles, FALSE, static_cast<DWORD>(ms));
    return r == WAIT_OBJECT_0;
}

bool winthread::stopAsked()
{
    const HANDLE stop = vcore::internal::currentStopEvent();
    return stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0;
}

void winthread::finish()
{
    runRecord* own = _ownRun();
    (own ? *own : *_current()).finished.set();
}

bool winthread::finished() const
{
    const runPtr r = _current();
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (!r->thread)
            return true;
    }
    return WaitForSingleObject(r->finished.handle(), 0) == WAIT_OBJECT_0;
}

bool winthread::running() const
{
    return !finished();
}

bool winthread::wait(uint32_t ms) const
{
    const runPtr r = _current();
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (!r->thread)
            return true;
    }
    // A plain wait: it waits for another thread's end, not for work.
    const bool ended = WaitForSingleObject(r->finished.handle(), ms) == WAIT_OBJECT_0;
#if defined(V_FRAMEWORK_CLASSIC)
    return !ended;
#else
    return ended;
#endif
}

bool winthread::suspend()
{
    std::lock_guard<std::mutex> guard(_lock);
    if (!_run->thread)
        return false;
    return SuspendThread(_run->thread) == 0;
}

bool winthread::resume()
{
    std::lock_guard<std::mutex> guard(_lock);
    if (!_run->thread)
        return false;
    const DWORD previous = ResumeThread(_run->thread);
    return previous == 0 || previous == 1;
}

void winthread::setPriority(int priority, void* thread)
{
    priority = std::clamp(priority, -15, 15);
    SetThreadPriority(thread ? thread : GetCurrentThread(), priority);
}

void winthread::setProcessor(int processor, void* thread)
{
    using setIdeal = DWORD (*)(HANDLE, DWORD);
    HMODULE kernel = GetModuleHandleW(u"KERNEL32.DLL");
    auto call = kernel ? reinterpret_cast<setIdeal>(GetProcAddress(kernel, "SetThreadIdealProcessor")) : nullptr;
    if (call)
        call(thread ? thread : GetCurrentThread(), static_cast<DWORD>(processor));
}

unsigned winthread::processorCount()
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

} // namespace vwin
