// What a thread may do while another thread loads a library. The loading thread holds the dynamic
// loader's lock while the library's constructors run (and its destructors, as it is unloaded),
// and those may wait for other threads of the program: a DV library stopping its capture graph
// as it is unloaded waits for the graph's threads, which wait on the library's objects. Those
// threads must get through the platform's calls without the loader's lock.

#include "platform/sys/kernel.h"
#include "platform/sys/modules.h"
#include "platform/user/messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Loads the pausing library on a thread of its own and holds that thread in the library's
// constructor, with the loader's lock held, until let go.
class PausedLoad {
public:
    PausedLoad()
    {
        if (::pipe2(fromLoader_, O_CLOEXEC) != 0 || ::pipe2(toLoader_, O_CLOEXEC) != 0)
            return;
        const std::string fds = std::to_string(fromLoader_[1]) + " " + std::to_string(toLoader_[0]);
        ::setenv("VTEST_LOAD_PAUSE", fds.c_str(), 1);
        loader_ = std::thread([this] {
            if (HMODULE m = LoadLibraryW(u"vtestloadpause.dll"))
                FreeLibrary(m);
        });
        char byte = 0;
        paused_ = ::read(fromLoader_[0], &byte, 1) == 1;
    }
    ~PausedLoad()
    {
        letGo();
        if (loader_.joinable())
            loader_.join();
        ::unsetenv("VTEST_LOAD_PAUSE");
        for (int fd : {fromLoader_[0], fromLoader_[1], toLoader_[0], toLoader_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    bool paused() const { return paused_; }
    void letGo()
    {
        if (!paused_)
            return;
        paused_ = false;
        const char byte = 'g';
        (void)::write(toLoader_[1], &byte, 1);
    }

private:
    int fromLoader_[2] = {-1, -1};
    int toLoader_[2] = {-1, -1};
    bool paused_ = false;
    std::thread loader_;
};

struct FirstCallRow {
    const char* name;
    // What the thread does before the load, and then for the first time while it is paused.
    std::function<void(HANDLE event, HANDLE mutex)> before;
    std::function<void(HANDLE event, HANDLE mutex)> during;
};

} // namespace

TEST(LoaderLock, AThreadsFirstWaitMutexAndQueueDoNotWaitForALoadingLibrary)
{
    const auto waitOnce = [](HANDLE event, HANDLE) { WaitForSingleObject(event, 0); };
    const FirstCallRow rows[] = {
        {"its first wait", [](HANDLE, HANDLE) {}, waitOnce},
        {"the first mutex it takes", waitOnce,
         [](HANDLE, HANDLE mutex) {
             if (WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0)
                 ReleaseMutex(mutex);
         }},
        {"the first look at its message queue", waitOnce,
         [](HANDLE, HANDLE) {
             MSG m;
             PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
         }},
    };
    for (const FirstCallRow& row : rows) {
        SCOPED_TRACE(row.name);
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
        std::promise<void> before;
        std::promise<void> go;
        std::promise<void> done;
        std::thread thread([&] {
            // A handle of its own first: the thread has been through the platform before.
            HANDLE own = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            row.before(event, mutex);
            before.set_value();
            go.get_future().wait();
            row.during(event, mutex);
            done.set_value();
            CloseHandle(own);
        });
        before.get_future().wait();
        {
            PausedLoad load;
            const bool paused = load.paused();
            go.set_value();
            const bool finished =
                paused && done.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
            load.letGo();
            thread.join();
            ASSERT_TRUE(paused) << "the library did not pause its loading thread";
            EXPECT_TRUE(finished) << "the call waited for the loader's lock";
        }
        CloseHandle(mutex);
        CloseHandle(event);
    }
}
