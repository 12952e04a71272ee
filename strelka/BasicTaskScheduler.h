#pragma once

// A stream's event loop: one thread runs it and every handler of the stream (RTSP responses,
// the sink's units, the stream timer, the quality sampling) runs there, one at a time. Other
// threads hand it work with post() or schedule delayed tasks; all members are thread-safe.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

class BasicTaskScheduler {
public:
    using TaskFunc = void(void* clientData);
    // 0 names no task.
    using TaskToken = uint64_t;

    // The loop notices a set watch variable within `maxSchedulerGranularity` microseconds even
    // when nothing is due. The caller deletes the scheduler once its loop has ended.
    static BasicTaskScheduler* createNew(unsigned maxSchedulerGranularity = 10000);
    ~BasicTaskScheduler() = default;
    BasicTaskScheduler(const BasicTaskScheduler&) = delete;
    BasicTaskScheduler& operator=(const BasicTaskScheduler&) = delete;

    // Runs proc(clientData) on the loop after `microseconds` (at once for 0 or less).
    TaskToken scheduleDelayedTask(int64_t microseconds, TaskFunc* proc, void* clientData);
    // Forgets the task unless it has started; clears the token.
    void unscheduleDelayedTask(TaskToken& token);

    // Runs `task` on the loop after the tasks posted before it. Tasks still queued when the
    // loop ends are dropped with the scheduler, never run.
    void post(std::function<void()> task);

    // Runs tasks on the calling thread until *watchVariable is non-zero.
    void doEventLoop(const std::atomic<char>* watchVariable);

    // On the loop's thread: the token of the delayed task that is running, 0 for none.
    TaskToken currentTask() const { return m_current; }

private:
    using Clock = std::chrono::steady_clock;

    explicit BasicTaskScheduler(unsigned maxSchedulerGranularity);
    // Under m_lock: the next task to run, or none; then `wakeUp` says when to look again.
    std::function<void()> nextTask(Clock::time_point& wakeUp, TaskToken& token);

    const std::chrono::microseconds m_granularity;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_posted;
    // By due time, then by token, so tasks due together run in the order they were scheduled.
    std::map<std::pair<Clock::time_point, TaskToken>, std::pair<TaskFunc*, void*>> m_delayed;
    TaskToken m_lastToken = 0;
    // Used by the loop's thread alone.
    TaskToken m_current = 0;
};
