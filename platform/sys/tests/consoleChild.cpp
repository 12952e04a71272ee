// The program the console tests start ("vconsolechild" beside the test programs). It installs the
// console writer, then runs the lines it reads on standard input:
//   out N     writes N numbered lines to standard output, and flushes
//   err N     the same on standard error
//   part TEXT writes TEXT to standard output without a line end, and flushes
// After each line it writes "ok" and a line feed to descriptor 3, which the test reads, so the
// test knows the writes returned.

#include "platform/sys/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

void numbered(FILE* to, long count)
{
    static long next = 1;
    for (long i = 0; i < count; ++i, ++next)
        std::fprintf(to, "line %06ld of the console test, long enough to fill a pipe in time\n", next);
    std::fflush(to);
}

} // namespace

int main()
{
    platform::installConsoleWriter();
    char command[256];
    while (std::fgets(command, sizeof command, stdin)) {
        std::string line(command);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (line.rfind("out ", 0) == 0) {
            numbered(stdout, std::atol(line.c_str() + 4));
        } else if (line.rfind("err ", 0) == 0) {
            numbered(stderr, std::atol(line.c_str() + 4));
        } else if (line.rfind("part ", 0) == 0) {
            std::fputs(line.c_str() + 5, stdout);
            std::fflush(stdout);
        }
        if (::write(3, "ok\n", 3) != 3)
            return 1;
    }
    return 0;
}
