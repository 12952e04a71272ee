// The window system's records, the calling thread's queue and what happens when a thread ends.

#include "platform/user/internal/windowSystem.h"

#include "platform/sys/debugLog.h"
#include "platform/sys/kernel.h"

namespace platform::user {

using internal::fromHandleValue;
using internal::handleValue;
using internal::systemLock;

WindowSystem& windowSystemLocked()
{
    // Never destroyed: other threads may still use their windows while the process exits.
    static WindowSystem* ws = [] {
        auto* s = new WindowSystem;
        auto desktop = std::make_unique<WindowRecord>();
        desktop->style = WS_VISIBLE | WS_CLIPCHILDREN;
        desktop->life = Life::Alive;
        WindowRecord* record = desktop.get();
        s->desktop = fromHandleValue<HWND>(s->windows.add(std::move(desktop)));
        record->handle = s->desktop;
        // The system's own window classes, there for every program from the start.
        auto edit = std::make_shared<WindowClass>();
        edit->name = u"Edit";
        edit->atom = s->nextAtom++;
        edit->style = CS_PARENTDC;
        edit->proc = editProc;
        edit->windowExtra = sizeof(void*); // the control's state
        edit->system = true;
        s->classes[u"edit"] = std::move(edit);
        return s;
    }();
    return *ws;
}

namespace {

// Ends the thread's queue when the thread ends; the main thread's ends when the process exits,
// before the library's own statics go. Other threads hold theirs under a key (waitable.h).
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder();
};

thread_local bool queueEnded = false; // plain flag: readable after the holder is gone
thread_local QueueHolder* queueRecord = nullptr;

QueueHolder::~QueueHolder()
{
    queueEnded = true;
    if (queue)
        endThreadQueue(queue);
}

void endQueueRecord(void* record)
{
    queueRecord = nullptr;
    delete static_cast<QueueHolder*>(record);
}

pthread_key_t queueKey()
{
    static const pthread_key_t key = internal::threadRecordKey(endQueueRecord);
    return key;
}

// Under systemLock(): no thread_local with a clean-up is made here but the main thread's.
QueueHolder& currentHolder()
{
    if (queueRecord)
        return *queueRecord;
    if (internal::isMainThread()) {
        thread_local QueueHolder mainHolder;
        queueRecord = &mainHolder;
    } else {
        queueRecord = new QueueHolder;
        ::pthread_setspecific(queueKey(), queueRecord);
    }
    return *queueRecord;
}

// What a thread gets that calls in while it ends, after its queue went: nothing posted to it
// arrives, and nothing waits for it.
std::shared_ptr<ThreadQueue> endedQueue()
{
    static std::shared_ptr<ThreadQueue>* q = [] {
        auto* p = new std::shared_ptr<ThreadQueue>(std::make_shared<ThreadQueue>(0));
        (*p)->alive = false;
        return p;
    }();
    return *q;
}

} // namespace

void endQueueRecordNow()
{
    if (!queueRecord || internal::isMainThread())
        return;
    ::pthread_setspecific(queueKey(), nullptr);
    endQueueRecord(queueRecord);
}

ThreadQueue& currentQueueLocked()
{
    if (queueEnded)
        return *endedQueue();
    QueueHolder& holder = currentHolder();
    if (!holder.queue) {
        const DWORD tid = GetCurrentThreadId();
        holder.queue = std::make_shared<ThreadQueue>(tid);
        windowSystemLocked().queues[tid] = holder.queue;
    }
    return *holder.queue;
}

std::shared_ptr<ThreadQueue> currentQueueShared()
{
    if (queueEnded)
        return endedQueue();
    currentQueueLocked();
    return currentHolder().queue;
}

std::shared_ptr<ThreadQueue> queueOfThreadLocked(DWORD threadId)
{
    auto& queues = windowSystemLocked().queues;
    auto it = queues.find(threadId);
    if (it == queues.end())
        return nullptr;
    std::shared_ptr<ThreadQueue> q = it->second.lock();
    return q && q->alive ? q : nullptr;
}

WindowRecord* findWindowOrDesktopLocked(HWND window)
{
    std::unique_ptr<WindowRecord>* found = windowSystemLocked().windows.find(handleValue(window));
    return found ? found->get() : nullptr;
}

WindowRecord* findWindowLocked(HWND window)
{
    if (isDesktopLocked(window))
        return nullptr;
    return findWindowOrDesktopLocked(window);
}

WindowRecord* desktopLocked()
{
    return findWindowOrDesktopLocked(windowSystemLocked().desktop);
}

bool isDesktopLocked(HWND window)
{
    return window && window == windowSystemLocked().desktop;
}

void endThreadQueue(const std::shared_ptr<ThreadQueue>& q)
{
    std::vector<HWND> surfaces;
    std::deque<std::function<void()>> tasks;
    {
        SystemGuard guard(systemLock());
        WindowSystem& ws = windowSystemLocked();
        q->alive = false;
        ws.queues.erase(q->threadId);

        // The thread's windows go with everything inside them.
        std::vector<HWND> owned;
        ws.windows.forEach([&](uint32_t, std::unique_ptr<WindowRecord>& w) {
            if (w->queue == q)
                owned.push_back(w->handle);
        });
        std::vector<HWND> doomed;
        for (HWND h : owned) {
            WindowRecord* w = findWindowLocked(h);
            if (!w)
                continue;
            WindowRecord* p = parentLocked(*w);
            if (p && p->queue == q)
                continue; // goes with its parent
            for (HWND d : subtreeLocked(*w))
                doomed.push_back(d);
        }
        if (!doomed.empty())
            debugLog("user", "thread %u ended with %zu windows", q->threadId, doomed.size());
        dropWindowsLocked(doomed, surfaces);

        for (const std::shared_ptr<SentMessage>& sm : q->sent) {
            sm->done = true;
            sm->result = 0;
            if (sm->sender)
                sm->sender->cv.notify_all();
        }
        q->sent.clear();
        q->posted.clear();
        q->input.clear();
        // Posters waiting for room find the thread gone.
        q->room.notify_all();
        q->timers.clear();
        tasks.swap(q->tasks);
        if (ws.foregroundThread == q->threadId)
            ws.foregroundThread = 0;
    }
    tasks.clear();
    for (HWND h : surfaces)
        backend::destroySurface(h);
}

} // namespace platform::user
