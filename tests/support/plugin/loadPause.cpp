// A library whose constructor pauses the thread that loads it, while that thread holds the
// dynamic loader's lock: with VTEST_LOAD_PAUSE set to "<out> <in>", two descriptors of pipes, it
// writes one byte to <out> and returns once it has read one from <in>.

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

__attribute__((constructor)) void pauseWhileLoading()
{
    const char* fds = std::getenv("VTEST_LOAD_PAUSE");
    int out = -1;
    int in = -1;
    if (!fds || std::sscanf(fds, "%d %d", &out, &in) != 2)
        return;
    char byte = 'l';
    if (::write(out, &byte, 1) == 1)
        (void)::read(in, &byte, 1);
}

} // namespace
