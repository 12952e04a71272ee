/* The baseline of the relay benchmark: the least a relay of the judging lines can do. It
 * connects to the calculation server like the expert station's link, serves the judges like the
 * judges' hub, and frames every line the server sends (text CR LF) as STX text ETX to each
 * judge. What the judges send is read and dropped. One thread, one poll.
 *
 * Shaped like the station, it shows the least such a relay costs: with "handoff" the reading
 * thread hands each line to a second thread, which sends it (the station reads on a link's
 * thread and relays on its main thread); with "handoff+logs" that thread also appends the line
 * to three files, one write each (the station's message log, command log and standard output).
 *
 *   bench_bare_relay <server port> [handoff | handoff+logs]
 * prints the port it serves the judges on, then relays until the server goes. */

#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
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

/* The hand-off: framed lines waiting for the sending thread, and the judges it sends to. */
enum { kQueued = 1024 };
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t arrived = PTHREAD_COND_INITIALIZER;
static char queue[kQueued][kLineMax + 2];
static size_t queueSize[kQueued];
static size_t queueHead, queueCount;
static int sharedJudges[kMaxJudges];
static int sharedJudgeCount;
static int logs[3] = {-1, -1, -1};

static void* sendLines(void* unused)
{
    (void)unused;
    char line[kLineMax + 2];
    int judges[kMaxJudges];
    for (;;) {
        pthread_mutex_lock(&lock);
        while (queueCount == 0)
            pthread_cond_wait(&arrived, &lock);
        const size_t n = queueSize[queueHead];
        memcpy(line, queue[queueHead], n);
        queueHead = (queueHead + 1) % kQueued;
        --queueCount;
        const int judgeCount = sharedJudgeCount;
        memcpy(judges, sharedJudges, sizeof(int) * (size_t)judgeCount);
        pthread_mutex_unlock(&lock);
        for (int j = 0; j < judgeCount; ++j)
            sendAll(judges[j], line, n);
        for (int k = 0; k < 3; ++k)
            if (logs[k] >= 0 && write(logs[k], line + 1, n - 2) < 0)
                perror("bench_bare_relay: log");
    }
    return NULL;
}

static void handOff(const char* line, size_t n)
{
    pthread_mutex_lock(&lock);
    if (queueCount < kQueued) {
        const size_t tail = (queueHead + queueCount) % kQueued;
        memcpy(queue[tail], line, n);
        queueSize[tail] = n;
        ++queueCount;
        pthread_cond_signal(&arrived);
    }
    pthread_mutex_unlock(&lock);
}

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: %s <server port> [handoff | handoff+logs]\n", argv[0]);
        return 2;
    }
    const int handingOff = argc == 3 && strncmp(argv[2], "handoff", 7) == 0;
    if (argc == 3 && strcmp(argv[2], "handoff+logs") == 0) {
        const char* names[3] = {"relay.log", "relay.logx", "relay.out"};
        for (int k = 0; k < 3; ++k)
            logs[k] = open(names[k], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    if (handingOff) {
        pthread_t sender;
        if (pthread_create(&sender, NULL, sendLines, NULL) != 0) {
            perror("bench_bare_relay: thread");
            return 1;
        }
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
        if (handingOff) {
            pthread_mutex_lock(&lock);
            sharedJudgeCount = judgeCount;
            memcpy(sharedJudges, judges, sizeof(int) * (size_t)judgeCount);
            pthread_mutex_unlock(&lock);
        }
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
            if (handingOff) {
                handOff(line, held + 2);
            } else {
                for (int j = 0; j < judgeCount; ++j)
                    sendAll(judges[j], line, held + 2);
            }
            held = 0;
        }
    }
}
