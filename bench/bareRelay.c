/* The baseline of the relay benchmark: the least a relay of the judging lines can do. It
 * connects to the calculation server like the expert station's link, serves the judges like the
 * judges' hub, and frames every line the server sends (text CR LF) as STX text ETX to each
 * judge. What the judges send is read and dropped. One thread, one poll.
 *
 *   bench_bare_relay <server port>
 * prints the port it serves the judges on, then relays until the server goes. */

#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

enum { kMaxJudges = 64, kLineMax = 4096 };

static int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, (struct sockaddr*)&a, sizeof a) != 0)
        return -1;
    return fd;
}

static int listenOnAny(int* port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd < 0 || bind(fd, (struct sockaddr*)&a, sizeof a) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, (struct sockaddr*)&a, &size) != 0)
        return -1;
    *port = ntohs(a.sin_port);
    return fd;
}

static void sendAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t done = send(fd, p, n, MSG_NOSIGNAL);
        if (done <= 0)
            return;
        p += done;
        n -= (size_t)done;
    }
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <server port>\n", argv[0]);
        return 2;
    }
    const int server = connectTo(atoi(argv[1]));
    int port = 0;
    const int hub = listenOnAny(&port);
    if (server < 0 || hub < 0) {
        perror("bench_bare_relay");
        return 1;
    }
    printf("%d\n", port);
    fflush(stdout);

    int judges[kMaxJudges];
    int judgeCount = 0;
    char line[kLineMax + 2];
    size_t held = 0;
    for (;;) {
        struct pollfd fds[2 + kMaxJudges];
        fds[0].fd = server;
        fds[0].events = POLLIN;
        fds[1].fd = hub;
        fds[1].events = POLLIN;
        for (int i = 0; i < judgeCount; ++i) {
            fds[2 + i].fd = judges[i];
            fds[2 + i].events = POLLIN;
        }
        if (poll(fds, (nfds_t)(2 + judgeCount), -1) < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            const int judge = accept4(hub, NULL, NULL, SOCK_CLOEXEC);
            if (judge >= 0 && judgeCount < kMaxJudges)
                judges[judgeCount++] = judge;
            else if (judge >= 0)
                close(judge);
        }
        for (int i = 0; i < judgeCount; ++i) {
            if (!(fds[2 + i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char dropped[512];
            if (recv(judges[i], dropped, sizeof dropped, MSG_DONTWAIT) == 0) {
                close(judges[i]);
                judges[i] = -1;
            }
        }
        int kept = 0;
        for (int i = 0; i < judgeCount; ++i)
            if (judges[i] >= 0)
                judges[kept++] = judges[i];
        judgeCount = kept;
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char bytes[8192];
        const ssize_t got = recv(server, bytes, sizeof bytes, MSG_DONTWAIT);
        if (got == 0)
            return 0;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = bytes[i];
            if (c == '\r')
                continue;
            if (c != '\n') {
                if (held < kLineMax)
                    line[1 + held++] = c;
                continue;
            }
            line[0] = 0x02;
            line[1 + held] = 0x03;
            for (int j = 0; j < judgeCount; ++j)
                sendAll(judges[j], line, held + 2);
            held = 0;
        }
    }
}
