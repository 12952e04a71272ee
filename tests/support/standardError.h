#pragma once

// Standard error into a file of the working directory while the guard lives, for code that names
// what it refused there.

#include "tests/support/tempDir.h"

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace vtest {

class StandardError {
public:
    StandardError()
    {
        std::fflush(stderr);
        _saved = ::dup(STDERR_FILENO);
        const int file = ::open(kFile, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~StandardError()
    {
        std::fflush(stderr);
        ::dup2(_saved, STDERR_FILENO);
        ::close(_saved);
    }
    StandardError(const StandardError&) = delete;
    StandardError& operator=(const StandardError&) = delete;

    // Everything written so far.
    std::string text() const
    {
        std::fflush(stderr);
        return readFile(kFile);
    }

private:
    static constexpr const char* kFile = "standard-error.txt";
    int _saved = -1;
};

} // namespace vtest
