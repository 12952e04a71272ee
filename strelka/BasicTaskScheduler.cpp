/*
 * Runs a stream's work on one thread: doEventLoop() asks nextTask() for one task at a time, runs
 * it, and sleeps when there is none. Other threads add work to two queues under m_lock and wake
 * the loop through m_wake.
 */
#include "strelka/BasicTaskScheduler.h"

BasicTaskScheduler* BasicTaskScheduler::createNew(unsigned maxSchedulerGranularity)
{
    return new BasicTaskScheduler(maxSchedulerGranularity);
}

// At least one microsecond, so an idle loop always has a wait ahead of it.
BasicTaskScheduler::BasicTaskScheduler(unsigned maxSchedulerGranularity)
    : m_granularity(maxSchedulerGranularity > 0 ? maxSchedulerGranularity : 1)
{
}

BasicTaskScheduler::TaskToken BasicTaskScheduler::scheduleDelayedTask(int64_t microseconds,
                                                                      TaskFunc* proc,
                                                                      void* clientData)
{
    const Clock::time_point due =
        Clock::now() + std::chrono::microseconds(microseconds > 0 ? microseconds : 0);
    TaskToken token;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Counted up before use, so the first token is 1 and 0 stays free to mean no task.
        token = ++m_lastToken;
        m_delayed.emplace(std::make_pair(due, token), std::make_pair(proc, clientData));
    }
    m_wake.notify_one();
    return token;
}

void BasicTaskScheduler::unscheduleDelayedTask(TaskToken& token)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The map is ordered by due time, so a token is found by walking it. One that has already run
    // is simply not found.
    for (auto it = m_delayed.begin(); it != m_delayed.end(); ++it) {
        if (it->first.second == token) {
            m_delayed.erase(it);
            break;
        }
    }
    token = 0;
}

void BasicTaskScheduler::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_posted.push_back(std::move(task));
    }
    m_wake.notify_one();
}

std::function<void()> BasicTaskScheduler::nextTask(Clock::time_point& wakeUp, TaskToken& token)
{
    token = 0;
    // Posted work comes first: it carries what the network delivered.
    if (!m_posted.empty()) {
        std::function<void()> task = std::move(m_posted.front());
        m_posted.pop_front();
        return task;
    }
    const Clock::time_point now = Clock::now();
    // With a granularity of 10000, a task due in 3 ms wakes the loop then, while one due in 50 ms
    // still leaves it waking after 10 ms.
    wakeUp = now + m_granularity;
    if (m_delayed.empty())
        return {};
    auto first = m_delayed.begin();
    if (first->first.first > now) {
        if (first->first.first < wakeUp)
            wakeUp = first->first.first;
        return {};
    }
    TaskFunc* proc = first->second.first;
    void* clientData = first->second.second;
    // Token and call are copied first, because erasing the entry ends the iterator.
    token = first->first.second;
    m_delayed.erase(first);
    return [proc, clientData] { proc(clientData); };
}

void BasicTaskScheduler::doEventLoop(const std::atomic<char>* watchVariable)
{
    while (!(watchVariable && watchVariable->load() != 0)) {
        std::function<void()> task;
        TaskToken token;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            Clock::time_point wakeUp;
            task = nextTask(wakeUp, token);
            if (!task) {
                // Woken early by new work; the watch variable is seen at the latest here.
                m_wake.wait_until(guard, wakeUp);
                continue;
            }
        }
        // The lock is released by now, so the task may itself post, schedule or unschedule without
        // blocking on it.
        m_current = token;
        task();
        m_current = 0;
    }
}
