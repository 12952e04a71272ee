#pragma once

// A program of the build's folder started as a station starts it, but on a virtual display with
// Qt's xcb platform, in the test's working directory: lines go to its standard input, and what it
// prints is kept in a file there. It is killed when the test leaves before it ended.

#include <string>
#include <vector>

#include <sys/types.h>

namespace vtest {

class VirtualDisplay;

class DesktopProgram {
public:
    // `environment`: "NAME=value" entries added to the test's own.
    DesktopProgram(const VirtualDisplay& display, const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {});
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // True once the process has ended; status() is then its wait status.
    bool ended();
    int status() const { return status_; }

    // Writes one line (a line end is added) to the program's standard input.
    bool send(const std::string& line);
    // Everything the program printed on its standard output so far.
    std::string output() const;

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::string outputFile_;
};

} // namespace vtest
