// The child the process tests start. Its first argument says what to do:
//   exit N            ends with exit code N
//   echo A B ...      writes each further argument on a line of its own to standard output
//   stderr TEXT       writes TEXT and a line feed to standard error
//   bytes             writes "one\r\ntwo\rthree\n", then "err\n" to standard error, then
//                     "a\x01b\xC9c\n" and "unfinished" to standard output
//   args FILE A ...   writes every argument it was given, its own name first, one a line, to FILE
//   fds FILE          writes the numbers of its open descriptors, one a line, to FILE
//   env FILE N ...    writes "N=value" for each name N it has in its environment, else "N unset",
//                     one a line, to FILE
//   wait              sleeps until it is ended from outside
// Started without arguments, it takes the action from its own name after the last '-' (a link
// "child-bytes" acts as "bytes"), for callers that cannot pass arguments.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::string what;
    if (argc >= 2) {
        what = argv[1];
    } else {
        const std::string self = argv[0];
        const size_t dash = self.find_last_of('-');
        if (dash == std::string::npos)
            return 2;
        what = self.substr(dash + 1);
    }
    if (what == "exit" && argc > 2)
        return std::atoi(argv[2]);
    if (what == "echo") {
        for (int i = 2; i < argc; ++i)
            std::printf("%s\n", argv[i]);
        return 0;
    }
    if (what == "stderr" && argc > 2) {
        std::fprintf(stderr, "%s\n", argv[2]);
        return 0;
    }
    if (what == "bytes") {
        std::fputs("one\r\ntwo\rthree\n", stdout);
        std::fflush(stdout);
        std::fputs("err\n", stderr);
        std::fputs("a\x01" "b\xC9" "c\n", stdout);
        std::fputs("unfinished", stdout);
        return 0;
    }
    if (what == "args" && argc > 2) {
        FILE* out = std::fopen(argv[2], "w");
        if (!out)
            return 3;
        for (int i = 0; i < argc; ++i)
            std::fprintf(out, "%s\n", argv[i]);
        std::fclose(out);
        return 0;
    }
    if (what == "fds" && argc > 2) {
        FILE* out = std::fopen(argv[2], "w");
        if (!out)
            return 3;
        DIR* dir = ::opendir("/proc/self/fd");
        const int own = dir ? ::dirfd(dir) : -1;
        for (dirent* e = dir ? ::readdir(dir) : nullptr; e; e = ::readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            const int fd = std::atoi(e->d_name);
            if (fd != own && fd != ::fileno(out))
                std::fprintf(out, "%d\n", fd);
        }
        if (dir)
            ::closedir(dir);
        std::fclose(out);
        return 0;
    }
    if (what == "env" && argc > 2) {
        FILE* out = std::fopen(argv[2], "w");
        if (!out)
            return 3;
        for (int i = 3; i < argc; ++i) {
            const char* value = std::getenv(argv[i]);
            if (value)
                std::fprintf(out, "%s=%s\n", argv[i], value);
            else
                std::fprintf(out, "%s unset\n", argv[i]);
        }
        std::fclose(out);
        return 0;
    }
    if (what == "wait") {
        for (;;)
            ::pause();
    }
    return 2;
}
