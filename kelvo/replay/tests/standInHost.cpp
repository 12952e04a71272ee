// The stand-in replay host of the client's tests ("vtesthost" beside the test programs, linked
// as "Pellam" where a test wants a host). It notes in "host.txt" of its working directory, each
// line beginning with its process id:
//   "<pid> start"                 when it starts
//   "<pid> arg <text>"            each argument, its own name first
//   "<pid> port <value>"          PELLAM_LINK_PORT, or "unset"
//   "<pid> fds <n> <n> ..."       the descriptors it was started with
//   "<pid> line <text>"           each line its controller sends it
// It connects to 127.0.0.1 at that port, again after every loss, and runs until it is ended
// from outside.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::vector<int> openDescriptors()
{
    std::vector<int> fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return fds;
    const int own = ::dirfd(dir);
    for (dirent* e = ::readdir(dir); e; e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const int fd = std::atoi(e->d_name);
        if (fd != own)
            fds.push_back(fd);
    }
    ::closedir(dir);
    std::sort(fds.begin(), fds.end());
    return fds;
}

// One line appended whole, so that several stand-ins may share the file.
void note(const std::string& text)
{
    const std::string line = std::to_string(::getpid()) + " " + text + "\n";
    FILE* out = std::fopen("host.txt", "a");
    if (!out)
        return;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fclose(out);
}

int connectTo(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> fds = openDescriptors();
    note("start");
    for (int i = 0; i < argc; ++i)
        note(std::string("arg ") + argv[i]);
    const char* port = std::getenv("PELLAM_LINK_PORT");
    note(std::string("port ") + (port ? port : "unset"));
    std::string listed = "fds";
    for (int fd : fds)
        listed += " " + std::to_string(fd);
    note(listed);

    const int number = port ? std::atoi(port) : 0;
    for (;;) {
        const int fd = number > 0 && number <= 65535 ? connectTo(static_cast<uint16_t>(number)) : -1;
        if (fd < 0) {
            ::usleep(50000);
            continue;
        }
        std::string pending;
        char bytes[4096];
        for (;;) {
            const ssize_t n = ::read(fd, bytes, sizeof bytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            pending.append(bytes, static_cast<size_t>(n));
            for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                note("line " + pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        ::close(fd);
    }
}
