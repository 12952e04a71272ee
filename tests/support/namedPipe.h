#pragma once

// A named pipe that nobody writes to, in the place of a file a program reads: opening it for
// reading waits for a writer, so a reader that opens it blindly waits for ever.

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vtest {

class NamedPipe {
public:
    explicit NamedPipe(std::string path) : _path(std::move(path)) { _made = ::mkfifo(_path.c_str(), 0600) == 0; }
    ~NamedPipe() { ::unlink(_path.c_str()); }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    bool made() const { return _made; }
    const std::string& path() const { return _path; }

    // Runs `call` on a thread of its own and waits for it up to `bound`; true when it returned
    // by then. A call still waiting on the pipe after that is set free (a writer comes and goes
    // until it returns), so a reader that waits fails its test instead of hanging it.
    bool returnsWithin(const std::function<void()>& call,
                       std::chrono::milliseconds bound = std::chrono::seconds(30)) const
    {
        std::promise<void> done;
        std::future<void> returned = done.get_future();
        std::thread caller([&] {
            call();
            done.set_value();
        });
        const bool inTime = returned.wait_for(bound) == std::future_status::ready;
        while (returned.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            const int writer = ::open(_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
        caller.join();
        return inTime;
    }

    // The same for a call that must run on the calling thread (a window's): a thread of the pipe's
    // own sets it free after `bound`.
    bool returnsWithinHere(const std::function<void()>& call,
                           std::chrono::milliseconds bound = std::chrono::seconds(30)) const
    {
        std::promise<void> done;
        std::future<void> returned = done.get_future();
        bool inTime = true;
        std::thread freer([&] {
            if (returned.wait_for(bound) == std::future_status::ready)
                return;
            inTime = false;
            while (returned.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
                const int writer = ::open(_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0)
                    ::close(writer);
            }
        });
        call();
        done.set_value();
        freer.join();
        return inTime;
    }

private:
    std::string _path;
    bool _made = false;
};

} // namespace vtest
