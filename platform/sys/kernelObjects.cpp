// Events, semaphores and mutexes: their handles, names and states. Their waits are in waits.cpp.

#include "platform/sys/kernel.h"

#include "platform/internal/handleTable.h"
#include "platform/internal/waitable.h"
#include "platform/sys/debugLog.h"
#include "platform/sys/errors.h"
#include "platform/sys/internal/kernelObject.h"

#include <map>
#include <memory>
#include <string>

using platform::internal::fromHandleValue;
using platform::internal::handleValue;
using platform::internal::HandleTable;
using platform::internal::HandleTag;
using platform::internal::KernelObject;
using platform::internal::SystemGuard;
using platform::internal::systemLock;
using platform::internal::Waitable;

namespace {

using Kind = platform::internal::KernelKind;

// State read and changed under systemLock(). ready() says whether a wait could succeed, and take()
// then uses the object up for the thread that waited. The result of take() reports an abandoned
// mutex, so an event always answers false.
class Event : public KernelObject {
public:
    Event(bool manualReset, bool set) : KernelObject(Kind::Event), manualReset(manualReset), set(set) {}
    bool ready(DWORD) override { return set; }
    bool take(DWORD) override
    {
        // An auto-reset event is cleared by the wait that takes it, so one SetEvent lets one wait
        // through; a manual-reset event stays set until ResetEvent.
        if (!manualReset)
            set = false;
        return false;
    }

    const bool manualReset;
    bool set;
};

class Semaphore : public KernelObject {
public:
    Semaphore(LONG count, LONG maximum) : KernelObject(Kind::Semaphore), count(count), maximum(maximum) {}
    bool ready(DWORD) override { return count > 0; }
    // Does not test the count itself: it may run only after ready() answered true under the same
    // hold of the lock, or the count would drop below zero.
    bool take(DWORD) override
    {
        --count;
        return false;
    }

    // Stays between 0 and maximum: CreateSemaphoreW checks the start value, and ReleaseSemaphore
    // refuses to go past the top.
    LONG count;
    const LONG maximum;
};

void noteMutexOwner();

// An owner of 0 means free, which works because thread ids are never 0. The owner may take the
// mutex again, and each take needs its own ReleaseMutex: after two takes the first release only
// brings recursion from 2 to 1.
class Mutex : public KernelObject {
public:
    Mutex() : KernelObject(Kind::Mutex) {}
    bool ready(DWORD tid) override { return owner == 0 || owner == tid; }
    bool take(DWORD tid) override
    {
        owner = tid;
        ++recursion;
        // Makes sure the end of this thread gives up the mutexes it still holds.
        noteMutexOwner();
        // Reported once: the wait that takes over an abandoned mutex clears the mark, and later
        // takes answer false.
        const bool wasAbandoned = abandoned;
        abandoned = false;
        return wasAbandoned;
    }

    DWORD owner = 0;
    unsigned recursion = 0;
    bool abandoned = false;
};

struct Objects {
    // Each handle owns a share of its object. Opening a named object again adds a second handle to
    // the same object, which lives on until the last handle and any other holder let go.
    HandleTable<std::shared_ptr<KernelObject>> handles{HandleTag::Kernel};
    // A name lives as long as its object; expired entries are dropped when met.
    std::map<std::u16string, std::weak_ptr<KernelObject>> names;
};

// Under systemLock(). Never destroyed: threads may still close handles while the process exits.
Objects& objects()
{
    static Objects* o = new Objects;
    return *o;
}

// Expects the caller to hold systemLock(); addKernelObject is the variant that locks. The table
// answers 0 when it is full.
HANDLE addHandle(std::shared_ptr<KernelObject> object)
{
    const uint32_t value = objects().handles.add(std::move(object));
    if (value == 0) {
        platform::debugLog("sys", "kernel handle table full");
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
    }
    return fromHandleValue<HANDLE>(value);
}

// The kind test is what makes the cast valid. The pointer is borrowed from the table, so it may be
// used only while the caller still holds systemLock().
template <typename T>
T* findAs(HANDLE handle, Kind kind)
{
    std::shared_ptr<KernelObject>* found = objects().handles.find(handleValue(handle));
    if (!found || (*found)->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<T*>(found->get());
}

std::shared_ptr<KernelObject> findNamed(const std::u16string& name)
{
    auto it = objects().names.find(name);
    if (it == objects().names.end())
        return nullptr;
    // Locking the weak pointer gives a share of its own, so the object cannot vanish between this
    // check and the new handle.
    std::shared_ptr<KernelObject> object = it->second.lock();
    if (!object)
        objects().names.erase(it);
    return object;
}

// Creates the object, or opens the one of that name when it exists with the same kind.
template <typename MakeObject>
HANDLE createNamed(Kind kind, LPCWSTR name, MakeObject&& make)
{
    // One hold of the lock covers both the look-up and the insertion; otherwise two threads
    // creating the same name could each make an object. A null or empty name skips the look-up and
    // always makes a new one.
    SystemGuard guard(systemLock());
    if (name && *name) {
        const std::u16string key(name);
        if (std::shared_ptr<KernelObject> existing = findNamed(key)) {
            if (existing->kind != kind) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            // The existing object keeps its state: make is not called, so the initial state or
            // count the caller passed has no effect.
            HANDLE h = addHandle(std::move(existing));
            if (h)
                SetLastError(ERROR_ALREADY_EXISTS);
            return h;
        }
        std::shared_ptr<KernelObject> object = make();
        HANDLE h = addHandle(object);
        if (h) {
            // The name is entered only once a handle exists, so a full table leaves no name
            // behind. The last error is then cleared so that a caller can tell a new object from
            // ERROR_ALREADY_EXISTS; on failure the error from addHandle stands.
            objects().names[key] = object;
            SetLastError(ERROR_SUCCESS);
        }
        return h;
    }
    HANDLE h = addHandle(make());
    if (h)
        SetLastError(ERROR_SUCCESS);
    return h;
}

HANDLE openNamed(Kind kind, LPCWSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SystemGuard guard(systemLock());
    std::shared_ptr<KernelObject> existing = findNamed(name);
    if (!existing) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (existing->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return addHandle(std::move(existing));
}

// The 8-bit names of the A calls: each byte is the character of the same value.
std::u16string wideName(LPCSTR name)
{
    std::u16string out;
    // The cast to unsigned keeps bytes above 0x7F in range: 0xE9 becomes U+00E9, where a signed
    // char would be extended to 0xFFE9.
    for (; name && *name; ++name)
        out.push_back(static_cast<unsigned char>(*name));
    return out;
}

// Keeps a null name null. The result points into `wide`, so that string has to outlive the call it
// is passed to.
LPCWSTR namePointer(LPCSTR name, const std::u16string& wide)
{
    return name ? wide.c_str() : nullptr;
}

// A thread that ever owned a mutex abandons, when it ends, every mutex it still owns, so the
// threads waiting for them are not stuck for ever.
void abandonMutexesOfThisThread()
{
    const DWORD tid = GetCurrentThreadId();
    SystemGuard guard(systemLock());
    // Visits handles, not objects, so a mutex with two handles comes up twice; the second time its
    // owner is already 0 and it is passed over.
    objects().handles.forEach([&](uint32_t, std::shared_ptr<KernelObject>& object) {
        if (object->kind != Kind::Mutex)
            return;
        auto* m = static_cast<Mutex*>(object.get());
        if (m->owner != tid)
            return;
        m->owner = 0;
        m->recursion = 0;
        m->abandoned = true;
        // The mutex is free by now, so a waiting thread that looks again finds it ready and gets
        // the abandoned mark.
        m->signalWaiters();
    });
}

// The main thread's record ends with the process, before the library's globals.
struct MainThreadMutexRecord {
    ~MainThreadMutexRecord() { abandonMutexesOfThisThread(); }
};

// Lets every take after a thread's first skip the registration.
thread_local bool ownsMutexRecord = false;

void endMutexOwnerRecord(void*)
{
    // Cleared first, so a mutex taken still later while the thread ends registers the thread anew.
    ownsMutexRecord = false;
    abandonMutexesOfThisThread();
}

pthread_key_t mutexOwnerKey()
{
    static const pthread_key_t key = platform::internal::threadRecordKey(endMutexOwnerRecord);
    return key;
}

// Under systemLock(): no thread_local with a clean-up is made here but the main thread's.
void noteMutexOwner()
{
    if (ownsMutexRecord)
        return;
    ownsMutexRecord = true;
    if (platform::internal::isMainThread()) {
        thread_local MainThreadMutexRecord record;
        (void)record;
        return;
    }
    // Only the address matters: pthreads run a key's clean-up just for threads whose value is not
    // null.
    static char marker;
    ::pthread_setspecific(mutexOwnerKey(), &marker);
}

} // namespace

namespace platform::internal {

// Runs the clean-up ahead of the thread's own end. The value is set to null first so that the
// key's clean-up does not run a second time. The main thread is left out because its record is the
// thread_local one, and a thread that never took a mutex has nothing to give up.
void endMutexOwnerRecordNow()
{
    if (!ownsMutexRecord || isMainThread())
        return;
    ::pthread_setspecific(mutexOwnerKey(), nullptr);
    endMutexOwnerRecord(nullptr);
}

// Takes no lock and sets no last error, unlike the look-ups below: the caller must hold
// systemLock(). It accepts every kind, and the returned share keeps the object alive if the handle
// is closed during a wait.
std::shared_ptr<Waitable> findKernelWaitable(HANDLE handle)
{
    std::shared_ptr<KernelObject>* found = objects().handles.find(handleValue(handle));
    return found ? *found : nullptr;
}

HANDLE addKernelObject(std::shared_ptr<KernelObject> object)
{
    SystemGuard guard(systemLock());
    return addHandle(std::move(object));
}

std::shared_ptr<KernelObject> findKernelObject(HANDLE handle, KernelKind kind)
{
    SystemGuard guard(systemLock());
    std::shared_ptr<KernelObject>* found = objects().handles.find(handleValue(handle));
    if (!found || (*found)->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The copy is made before the guard lets go, so a CloseHandle on another thread cannot free
    // the object in between.
    return *found;
}

std::shared_ptr<KernelObject> takeKernelObject(HANDLE handle, KernelKind kind)
{
    SystemGuard guard(systemLock());
    std::shared_ptr<KernelObject>* found = objects().handles.find(handleValue(handle));
    if (!found || (*found)->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // remove() is sure to find the handle, because the look-up above succeeded under the same hold
    // of the lock.
    return *objects().handles.remove(handleValue(handle));
}

} // namespace platform::internal

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    return createNamed(Kind::Event, name, [&] {
        return std::make_shared<Event>(manualReset != FALSE, initialState != FALSE);
    });
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    const std::u16string wide = wideName(name);
    return CreateEventW(attributes, manualReset, initialState, namePointer(name, wide));
}

HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD)
{
    // Flags of 3 (0x1 | 0x2) give a manual-reset event that starts set.
    return CreateEventW(attributes, (flags & CREATE_EVENT_MANUAL_RESET) != 0,
                        (flags & CREATE_EVENT_INITIAL_SET) != 0, name);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name)
{
    return openNamed(Kind::Event, name);
}

HANDLE OpenEventA(DWORD access, BOOL inherit, LPCSTR name)
{
    const std::u16string wide = wideName(name);
    return OpenEventW(access, inherit, namePointer(name, wide));
}

BOOL SetEvent(HANDLE handle)
{
    SystemGuard guard(systemLock());
    Event* e = findAs<Event>(handle, Kind::Event);
    if (!e)
        return FALSE;
    // The state changes before the waiters are signalled, and both under one hold of the lock, so
    // a woken thread cannot still see the old state.
    e->set = true;
    e->signalWaiters();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    SystemGuard guard(systemLock());
    Event* e = findAs<Event>(handle, Kind::Event);
    if (!e)
        return FALSE;
    // Nobody is signalled, since clearing an event cannot let a wait succeed.
    e->set = false;
    return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name)
{
    // Checked even when the name already exists, so bad counts fail there too.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return createNamed(Kind::Semaphore, name,
                       [&] { return std::make_shared<Semaphore>(initialCount, maximumCount); });
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount,
                        LPCSTR name)
{
    const std::u16string wide = wideName(name);
    return CreateSemaphoreW(attributes, initialCount, maximumCount, namePointer(name, wide));
}

HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR name)
{
    return openNamed(Kind::Semaphore, name);
}

HANDLE OpenSemaphoreA(DWORD access, BOOL inherit, LPCSTR name)
{
    const std::u16string wide = wideName(name);
    return OpenSemaphoreW(access, inherit, namePointer(name, wide));
}

BOOL ReleaseSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount)
{
    SystemGuard guard(systemLock());
    Semaphore* s = findAs<Semaphore>(handle, Kind::Semaphore);
    if (!s)
        return FALSE;
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Written as a subtraction because count + releaseCount could overflow a LONG. With a maximum
    // of 5 and a count of 3, releasing 2 passes and releasing 3 fails with the count unchanged.
    if (releaseCount > s->maximum - s->count) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    // Filled in only on success, with the count before the release.
    if (previousCount)
        *previousCount = s->count;
    s->count += releaseCount;
    s->signalWaiters();
    return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name)
{
    // An existing mutex of that name is opened without being taken.
    return createNamed(Kind::Mutex, name, [&] {
        auto m = std::make_shared<Mutex>();
        // Runs under the lock createNamed holds, on an object no other thread can reach yet, so it
        // needs no ready() test. The creator starts with a recursion of 1 and owes one
        // ReleaseMutex.
        if (initialOwner)
            m->take(GetCurrentThreadId());
        return m;
    });
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name)
{
    const std::u16string wide = wideName(name);
    return CreateMutexW(attributes, initialOwner, namePointer(name, wide));
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name)
{
    return openNamed(Kind::Mutex, name);
}

HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name)
{
    const std::u16string wide = wideName(name);
    return OpenMutexW(access, inherit, namePointer(name, wide));
}

BOOL ReleaseMutex(HANDLE handle)
{
    SystemGuard guard(systemLock());
    Mutex* m = findAs<Mutex>(handle, Kind::Mutex);
    if (!m)
        return FALSE;
    // A free mutex fails here as well, as its owner of 0 matches no thread; so recursion is at
    // least 1 below and cannot wrap.
    if (m->owner != GetCurrentThreadId()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (--m->recursion == 0) {
        m->owner = 0;
        m->signalWaiters();
    }
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    // Declared outside the block so that the last share is dropped after the guard is gone.
    std::optional<std::shared_ptr<KernelObject>> removed;
    {
        SystemGuard guard(systemLock());
        // A timer of the timer queue ends through DeleteTimerQueueTimer only: closing its handle
        // would leave its thread ticking with nothing left to stop it.
        const std::shared_ptr<KernelObject>* found = objects().handles.find(handleValue(handle));
        // Every other kind is closed here, files and searches included. A timer leaves `removed`
        // empty, so it gets the same ERROR_INVALID_HANDLE as an unknown handle.
        if (found && (*found)->kind != Kind::QueueTimer)
            removed = objects().handles.remove(handleValue(handle));
    }
    // The object itself may go here, outside the lock.
    if (!removed) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
