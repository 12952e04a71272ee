// A stand-in for VLC in the cutter's tests (built as "vtest_vlc", never installed). It takes
// VLC's argument vector, writes the file its stream-output chain names and speaks VLC's
// remote-control lines on the port of "--rc-host":
//   - every line it answers with "<command>: returned 0 (no error)";
//   - "stop" closes the output file (its last line is "end"), "quit" ends the program;
//   - SIGTERM closes the file and ends the program, as VLC's orderly shutdown.
// Until "stop" it appends a line "data" to the file every 50 ms.
//
// It notes what happens, one event a line, in "vtest_vlc.log" in its working directory: "pid N",
// "arg A" for each argument, "file NAME", "listening", "connected", "command LINE", "stop",
// "quit", "quit ignored", "term", "term ignored", "exit".
//
// "vtest_vlc.conf" in the working directory, when present, changes its behaviour, a word a line:
//   listen-after MS   opens the port MS milliseconds after the start
//   listen-never      never opens the port
//   ignore-quit       stays after "quit"
//   ignore-term       stays after SIGTERM

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t terminated = 0;

void onTerm(int)
{
    terminated = 1;
}

void note(const std::string& line)
{
    const std::string text = line + "\n";
    const int fd = ::open("vtest_vlc.log", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

struct Options {
    long listenAfterMs = 0;
    bool listenNever = false;
    bool ignoreQuit = false;
    bool ignoreTerm = false;
};

Options readOptions()
{
    Options options;
    std::ifstream in("vtest_vlc.conf");
    std::string word;
    while (in >> word) {
        if (word == "listen-after")
            in >> options.listenAfterMs;
        else if (word == "listen-never")
            options.listenNever = true;
        else if (word == "ignore-quit")
            options.ignoreQuit = true;
        else if (word == "ignore-term")
            options.ignoreTerm = true;
    }
    return options;
}

// The file of "dst=" inside "access=file,...": quoted with ' or " (VLC knows no escapes inside
// quotes), else up to the next ',' or '}'.
std::string outputFile(const std::string& chain)
{
    const std::string key = "mux=mp4,dst=";
    const size_t at = chain.find(key);
    if (at == std::string::npos)
        return {};
    size_t from = at + key.size();
    if (from < chain.size() && (chain[from] == '\'' || chain[from] == '"')) {
        const char quote = chain[from++];
        const size_t to = chain.find(quote, from);
        return to == std::string::npos ? std::string() : chain.substr(from, to - from);
    }
    const size_t to = chain.find_first_of(",}", from);
    return chain.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

int listenOn(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char** argv)
{
    // Never outlive the test that started it, whatever the code under test does.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    struct sigaction action{};
    action.sa_handler = &onTerm;
    ::sigaction(SIGTERM, &action, nullptr);

    note("pid " + std::to_string(::getpid()));
    std::string chain;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        note("arg " + arg);
        if (arg.rfind("--sout=", 0) == 0)
            chain = arg.substr(7);
        if (arg == "--rc-host" && i + 1 < argc) {
            const std::string hostPort = argv[i + 1];
            const size_t colon = hostPort.rfind(':');
            if (colon != std::string::npos)
                port = std::atoi(hostPort.c_str() + colon + 1);
        }
    }
    const Options options = readOptions();

    const std::string name = outputFile(chain);
    FILE* file = name.empty() ? nullptr : std::fopen(name.c_str(), "w");
    if (file)
        note("file " + name);
    const auto closeFile = [&] {
        if (!file)
            return;
        std::fputs("end\n", file);
        std::fclose(file);
        file = nullptr;
    };

    const auto started = std::chrono::steady_clock::now();
    int listener = -1;
    int client = -1;
    std::string received;
    bool ignoredTerm = false;
    for (;;) {
        if (terminated && !ignoredTerm) {
            if (options.ignoreTerm) {
                note("term ignored");
                ignoredTerm = true;
            } else {
                note("term");
                closeFile();
                break;
            }
        }
        const long sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - started)
                                    .count();
        if (listener < 0 && !options.listenNever && sinceStart >= options.listenAfterMs &&
            port > 0) {
            listener = listenOn(port);
            if (listener >= 0)
                note("listening");
        }
        if (file) {
            std::fputs("data\n", file);
            std::fflush(file);
        }

        pollfd fds[2];
        int count = 0;
        if (listener >= 0 && client < 0)
            fds[count++] = pollfd{listener, POLLIN, 0};
        if (client >= 0)
            fds[count++] = pollfd{client, POLLIN, 0};
        if (::poll(fds, count, 50) <= 0)
            continue;
        for (int i = 0; i < count; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (fds[i].fd == listener) {
                client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0)
                    note("connected");
                continue;
            }
            char buffer[256];
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(client);
                client = -1;
                continue;
            }
            received.append(buffer, static_cast<size_t>(n));
            size_t end;
            bool quit = false;
            while ((end = received.find('\n')) != std::string::npos) {
                std::string line = received.substr(0, end);
                received.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                note("command " + line);
                const std::string answer = line + ": returned 0 (no error)\r\n";
                (void)!::write(client, answer.data(), answer.size());
                if (line == "stop") {
                    closeFile();
                    note("stop");
                } else if (line == "quit") {
                    if (options.ignoreQuit) {
                        note("quit ignored");
                    } else {
                        note("quit");
                        quit = true;
                    }
                }
            }
            if (quit) {
                closeFile();
                note("exit");
                return 0;
            }
        }
    }
    note("exit");
    return 0;
}
