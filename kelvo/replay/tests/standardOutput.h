#pragma once

// Standard output into a file of the working directory while the guard lives, for objects that
// report on standard output, from any thread.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace vtest {

class StandardOutput {
public:
    StandardOutput()
    {
        std::fflush(stdout);
        _saved = ::dup(STDOUT_FILENO);
        const int file = ::open(kFile, O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ::dup2(file, STDOUT_FILENO);
        ::close(file);
    }
    ~StandardOutput()
    {
        std::fflush(stdout);
        ::dup2(_saved, STDOUT_FILENO);
        ::close(_saved);
    }
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // Everything written so far.
    std::string text() const
    {
        std::fflush(stdout);
        std::ifstream in(kFile, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    static constexpr const char* kFile = "standard-output.txt";
    int _saved = -1;
};

} // namespace vtest
