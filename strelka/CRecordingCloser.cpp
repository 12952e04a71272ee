#include "strelka/CRecordingCloser.h"

#include "platform/sys/debugLog.h"
#include "strelka/CLogHandler.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// At its end the process waits this long for the files of recordings still being closed: a share
// that takes longer must not keep the process from ending, which closes them all the same.
constexpr std::chrono::seconds kExitWait{10};

struct Job {
    std::function<bool()> close;
    const CLogHandler* log = nullptr;
    const char* failureLine = "";
};

// Never destroyed: recordings may end while the process ends.
struct Closer {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> jobs;
    // Jobs handed over and not done, the running one included.
    size_t pending = 0;
    // The log of the job being run, cleared when it is forgotten meanwhile.
    const CLogHandler* runningLog = nullptr;
    // The log a failure is being written to now.
    const CLogHandler* logging = nullptr;
    bool threadRuns = false;
    std::once_flag exitWait;
};

Closer& closer()
{
    static Closer* instance = new Closer;
    return *instance;
}

void logFailure(const CLogHandler* to, const char* line)
{
    log(to, 0, "%s", line);
}

void run()
{
    Closer& c = closer();
    std::unique_lock<std::mutex> guard(c.lock);
    for (;;) {
        c.changed.wait(guard, [&] { return !c.jobs.empty(); });
        Job job = std::move(c.jobs.front());
        c.jobs.pop_front();
        c.runningLog = job.log;
        guard.unlock();
        const bool closed = !job.close || job.close();
        // What the job held goes now, outside the lock.
        job.close = nullptr;
        guard.lock();
        const CLogHandler* to = c.runningLog;
        c.runningLog = nullptr;
        if (!closed && to) {
            c.logging = to;
            guard.unlock();
            logFailure(to, job.failureLine);
            guard.lock();
            c.logging = nullptr;
        }
        --c.pending;
        c.changed.notify_all();
    }
}

void waitAtExit()
{
    if (!CRecordingCloser::waitIdle(kExitWait))
        platform::debugLog("strelka", "recording files still closing at exit");
}

} // namespace

void CRecordingCloser::close(std::function<bool()> close, const CLogHandler* log,
                             const char* failureLine)
{
    Closer& c = closer();
    std::call_once(c.exitWait, [] { std::atexit(&waitAtExit); });
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (!c.threadRuns) {
            try {
                std::thread(&run).detach();
                c.threadRuns = true;
            } catch (const std::system_error& e) {
                platform::debugLog("strelka", "closer thread not started: %s", e.what());
            }
        }
        if (c.threadRuns) {
            c.jobs.push_back(Job{std::move(close), log, failureLine});
            ++c.pending;
            c.changed.notify_all();
            return;
        }
    }
    if (close && !close())
        logFailure(log, failureLine);
}

bool CRecordingCloser::waitIdle(std::chrono::milliseconds wait)
{
    Closer& c = closer();
    std::unique_lock<std::mutex> guard(c.lock);
    return c.changed.wait_for(guard, wait, [&] { return c.pending == 0; });
}

void CRecordingCloser::forget(const CLogHandler* log)
{
    if (!log)
        return;
    Closer& c = closer();
    std::unique_lock<std::mutex> guard(c.lock);
    for (Job& job : c.jobs)
        if (job.log == log)
            job.log = nullptr;
    if (c.runningLog == log)
        c.runningLog = nullptr;
    c.changed.wait(guard, [&] { return c.logging != log; });
}
