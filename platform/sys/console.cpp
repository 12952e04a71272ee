#include "platform/sys/console.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A line that the console cannot take and that does not end within this many bytes is cut: the
// program's lines are far shorter, and a console that takes nothing must not cost memory.
constexpr size_t kLongestHeld = 64 * 1024;

// How a console is written.
enum class Way {
    // Every byte, waiting as long as it takes: a regular file, a disk, /dev/null, a closed console.
    Whole,
    // A description of our own with O_NONBLOCK: a pipe or a terminal.
    NoWait,
    // send() without waiting on the shared description: a socket.
    Socket,
    // A pipe or terminal that cannot be opened anew: at most PIPE_BUF bytes, and only when poll
    // says there is room for them.
    Polled,
};

class ConsoleStream {
public:
    ConsoleStream(int fd, Way way, bool pipe) : _fd(fd), _way(way), _pipe(pipe) {}

    // Everything the C library passes on; never fails, so the stream never takes an error.
    void take(const char* data, size_t size)
    {
        if (_discarding) {
            const char* feed = static_cast<const char*>(std::memchr(data, '\n', size));
            if (!feed)
                return;
            size -= static_cast<size_t>(feed + 1 - data);
            data = feed + 1;
            _discarding = false;
        }
        _held.append(data, size);
        pass();
    }

private:
    void pass();
    void dropLines();
    // How many of the bytes the console took at once; 0 when it took none or failed.
    size_t offer(const char* data, size_t size);
    size_t writeNow(const char* data, size_t size);
    void writeWhole(const char* data, size_t size);

    int _fd;
    Way _way;
    bool _pipe;
    // The bytes given and neither written nor dropped yet.
    std::string _held;
    // The console took the start of the first line of _held: its rest is owed before anything else.
    bool _lineStarted = false;
    // A line was cut: what comes up to its end is dropped.
    bool _discarding = false;
    unsigned long long _dropped = 0;
};

void ConsoleStream::pass()
{
    if (_way == Way::Whole) {
        writeWhole(_held.data(), _held.size());
        _held.clear();
        return;
    }
    if (_lineStarted) {
        const size_t feed = _held.find('\n');
        const size_t owed = feed == std::string::npos ? _held.size() : feed + 1;
        const size_t taken = offer(_held.data(), owed);
        _held.erase(0, taken);
        if (taken < owed) {
            dropLines();
            return;
        }
        if (feed == std::string::npos)
            return;
        _lineStarted = false;
    }
    if (_dropped) {
        const std::string note = "console: " + std::to_string(_dropped) + " line(s) dropped\n";
        const size_t taken = offer(note.data(), note.size());
        if (taken == 0) {
            dropLines();
            return;
        }
        _dropped = 0;
        if (taken < note.size()) {
            _held.insert(0, note, taken, std::string::npos);
            _lineStarted = true;
            dropLines();
            return;
        }
    }
    if (_held.empty())
        return;
    const size_t taken = offer(_held.data(), _held.size());
    if (taken > 0) {
        _lineStarted = _held[taken - 1] != '\n';
        _held.erase(0, taken);
    }
    if (!_held.empty())
        dropLines();
}

// Every whole line behind what the console owes goes, counted; a line not ended yet stays, to be
// offered once it is.
void ConsoleStream::dropLines()
{
    size_t from = 0;
    if (_lineStarted) {
        const size_t feed = _held.find('\n');
        if (feed == std::string::npos) {
            // The rest of a started line that does not end: it is cut, and ended by a line feed
            // that is owed in its place.
            if (_held.size() > kLongestHeld) {
                _held = "\n";
                _discarding = true;
                ++_dropped;
            }
            return;
        }
        from = feed + 1;
    }
    const size_t last = _held.rfind('\n');
    if (last != std::string::npos && last >= from) {
        _dropped += static_cast<unsigned long long>(
            std::count(_held.begin() + static_cast<std::ptrdiff_t>(from),
                       _held.begin() + static_cast<std::ptrdiff_t>(last + 1), '\n'));
        _held.erase(from, last + 1 - from);
    }
    if (_held.size() - from > kLongestHeld) {
        _held.resize(from);
        _discarding = true;
        ++_dropped;
    }
}

size_t ConsoleStream::offer(const char* data, size_t size)
{
    if (size == 0)
        return 0;
    if (_way == Way::Socket) {
        for (;;) {
            const ssize_t n = ::send(_fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            return n > 0 ? static_cast<size_t>(n) : 0;
        }
    }
    if (_way == Way::Polled) {
        pollfd p{_fd, POLLOUT, 0};
        if (::poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0 || (p.revents & (POLLERR | POLLHUP)) != 0)
            return 0;
        // Room for one page is room for PIPE_BUF bytes, which a pipe takes whole.
        size = std::min<size_t>(size, PIPE_BUF);
    }
    return writeNow(data, size);
}

// One write. Into a pipe whose reader has gone it fails with EPIPE instead of raising SIGPIPE,
// which would end the program.
size_t ConsoleStream::writeNow(const char* data, size_t size)
{
    sigset_t pipeOnly;
    sigset_t old;
    sigset_t pending;
    bool pendingBefore = false;
    if (_pipe) {
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
        sigpending(&pending);
        pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    }
    ssize_t n;
    do {
        n = ::write(_fd, data, size);
    } while (n < 0 && errno == EINTR);
    if (_pipe) {
        if (n < 0 && errno == EPIPE && !pendingBefore) {
            const timespec none{0, 0};
            while (sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void ConsoleStream::writeWhole(const char* data, size_t size)
{
    while (size > 0) {
        const size_t n = writeNow(data, size);
        if (n == 0)
            return; // a console that fails takes nothing more of these bytes
        data += n;
        size -= n;
    }
}

ssize_t cookieWrite(void* cookie, const char* data, size_t size)
{
    static_cast<ConsoleStream*>(cookie)->take(data, size);
    return static_cast<ssize_t>(size);
}

// The same pipe or terminal through a description of our own, so that O_NONBLOCK stays ours.
int ownDescription(int fd, const struct stat& shared)
{
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int own = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own < 0)
        return -1;
    struct stat mine {};
    if (::fstat(own, &mine) != 0 || mine.st_dev != shared.st_dev || mine.st_ino != shared.st_ino) {
        ::close(own);
        return -1;
    }
    return own;
}

// The writers of standard output and error. The C library keeps their streams where the leak
// checker does not look; they are reachable from here, and never freed.
__attribute__((used)) ConsoleStream* consoles[2] = {nullptr, nullptr};

// A stream of the C library that writes through a ConsoleStream on `fd`; null when the library
// cannot make one (the old stream then stays).
FILE* openConsole(int fd, int buffering)
{
    Way way = Way::Whole;
    bool pipe = false;
    int target = fd;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        const bool terminal = S_ISCHR(st.st_mode) && ::isatty(fd) == 1;
        if (S_ISSOCK(st.st_mode)) {
            way = Way::Socket;
        } else if (S_ISFIFO(st.st_mode) || terminal) {
            pipe = S_ISFIFO(st.st_mode);
            const int own = ownDescription(fd, st);
            way = own >= 0 ? Way::NoWait : Way::Polled;
            target = own >= 0 ? own : fd;
        }
    }
    // Never deleted: the C library flushes the stream at exit, after every destructor.
    auto* stream = new ConsoleStream(target, way, pipe);
    cookie_io_functions_t io{};
    io.write = cookieWrite;
    FILE* file = ::fopencookie(stream, "w", io);
    if (!file) {
        if (target != fd)
            ::close(target);
        delete stream;
        return nullptr;
    }
    consoles[fd == STDOUT_FILENO ? 0 : 1] = stream;
    if (buffering == _IOLBF && ::isatty(fd) != 1)
        buffering = _IOFBF;
    ::setvbuf(file, nullptr, buffering, buffering == _IONBF ? 0 : BUFSIZ);
    return file;
}

} // namespace

void installConsoleWriter()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::fflush(stdout);
        std::fflush(stderr);
        // Standard output is buffered by lines on a terminal and by blocks elsewhere, standard
        // error not at all, as the C library has them.
        if (FILE* out = openConsole(STDOUT_FILENO, _IOLBF))
            stdout = out;
        if (FILE* err = openConsole(STDERR_FILENO, _IONBF))
            stderr = err;
    });
}

} // namespace platform
