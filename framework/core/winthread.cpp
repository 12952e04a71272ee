#include "framework/core/winthread.h"

#include "framework/core/internal/threadStop.h"
#include "platform/com/apartment.h"
#include "platform/sys/debugLog.h"
#include "platform/sys/kernel.h"
#include "platform/sys/modules.h"
#include "platform/sys/threads.h"

#include <algorithm>

namespace vwin {

namespace {

// A run() that destroyed its own object: the thread entry must not touch it afterwards.
thread_local const winthread* destroyedByItsThread = nullptr;

// How often a wait for a thread that ignores its stop request says so again.
constexpr DWORD kStillWaitingEvery = 10000;

} // namespace

winthread::winthread() : _stop(vcore::event::manualReset), _finished(vcore::event::manualReset) {}

winthread::~winthread()
{
    if (ownThread()) {
        // Nothing can wait here: the thread is below us on the stack. It must return from run()
        // at once, and its framework waits must not meet a closed stop event.
        destroyedByItsThread = this;
        vcore::internal::setCurrentStopEvent(nullptr);
        std::lock_guard<std::mutex> guard(_lock);
        if (_thread)
            CloseHandle(_thread);
        _thread = nullptr;
        return;
    }
    if (_heldThread())
        _end(120);
}

void* winthread::_heldThread() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _thread;
}

bool winthread::ownThread() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _thread && _threadId == GetCurrentThreadId();
}

void winthread::_end(uint32_t grace)
{
    _stopRequested.store(true, std::memory_order_release);
    _stop.set();
    if (ownThread())
        return;
    HANDLE thread = _heldThread();
    if (!thread)
        return;
    // Joining waits are plain waits: a worker that is itself asked to stop still waits for the
    // threads it owns.
    if (WaitForSingleObject(thread, grace) != WAIT_OBJECT_0) {
        platform::debugLog("threads", "thread %u did not stop within %u ms; waiting for it",
                           GetThreadId(thread), grace);
        while (WaitForSingleObject(thread, kStillWaitingEvery) != WAIT_OBJECT_0)
            platform::debugLog("threads", "still waiting for thread %u to stop", GetThreadId(thread));
    }
    std::lock_guard<std::mutex> guard(_lock);
    if (_thread == thread) {
        CloseHandle(_thread);
        _thread = nullptr;
        _threadId = 0;
    }
}

void winthread::start()
{
    if (ownThread()) {
        platform::debugLog("threads", "a thread cannot start itself again");
        return;
    }
    if (_heldThread())
        _end(100);
    _stop.reset();
    _stopRequested.store(false, std::memory_order_release);
    _finished.reset();
    std::lock_guard<std::mutex> guard(_lock);
    DWORD id = 0;
    _thread = CreateThread(nullptr, 0, &winthread::_entry, this, 0, &id);
    _threadId = _thread ? id : 0;
    if (!_thread)
        platform::debugLog("threads", "no thread could be started");
}

uint32_t winthread::_entry(void* p)
{
    auto* self = static_cast<winthread*>(p);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    vcore::internal::setCurrentStopEvent(self->_stop.handle());
    self->_finished.reset();
    self->run();
    if (destroyedByItsThread == self)
        return 0;
    vcore::internal::setCurrentStopEvent(nullptr);
    // The last touch of the object: its owner may destroy it as soon as the thread has ended.
    self->_finished.set();
    return 0;
}

void winthread::stop(uint32_t ms)
{
    if (!_heldThread())
        return;
    if (ms == 0) {
        _stopRequested.store(true, std::memory_order_release);
        _stop.set();
        return;
    }
    _end(ms);
}

void winthread::terminate()
{
    if (!_heldThread())
        return;
    _end(0);
    if (!ownThread())
        _finished.set();
}

bool winthread::finishing(int ms, void* other) const
{
    HANDLE handles[2] = {_stop.handle(), other};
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
    _finished.set();
}

bool winthread::finished() const
{
    if (!_heldThread())
        return true;
    return WaitForSingleObject(_finished.handle(), 0) == WAIT_OBJECT_0;
}

bool winthread::running() const
{
    return !finished();
}

bool winthread::wait(uint32_t ms) const
{
    if (!_heldThread())
        return true;
    // A plain wait: it waits for another thread's end, not for work.
    const bool ended = WaitForSingleObject(_finished.handle(), ms) == WAIT_OBJECT_0;
#if defined(V_FRAMEWORK_CLASSIC)
    return !ended;
#else
    return ended;
#endif
}

bool winthread::suspend()
{
    std::lock_guard<std::mutex> guard(_lock);
    if (!_thread)
        return false;
    return SuspendThread(_thread) == 0;
}

bool winthread::resume()
{
    std::lock_guard<std::mutex> guard(_lock);
    if (!_thread)
        return false;
    const DWORD previous = ResumeThread(_thread);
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
