#pragma once

#include "framework/core/export.h"
#include "framework/core/str.h"

#include <cstdint>
#include <memory>

namespace vwin {

// A child process, started plainly or with its standard output and error going to a fresh log
// file "log%08x.txt" in the working directory, whose text readConsole() hands to onConsole()
// line by line.
//
// Children start from an argument vector and by path, never through a shell: start() splits its
// command itself, honouring double quotes. A copy refers to the same child and log file; the last
// of them closes the handles. The child is never ended by the destructor.
class V_EXPORT winprocess {
public:
    winprocess();
    winprocess(const winprocess& other);
    winprocess& operator=(const winprocess& other);
    virtual ~winprocess();

    // The first token of `command` is the program (a path; a relative one from the working
    // directory), all tokens its arguments. True when the child started.
    bool start(const vcore::str& command);
    // `program` is a path without arguments; its output goes to the new log file.
    bool startConsole(const vcore::str& program);
    // Hands every complete line the child wrote since the last call to onConsole(); bytes other
    // than 0x20 to 0x7F are dropped. Does nothing without a log file.
    void readConsole();
    // True only when the child ended within `ms` before `other` (when given) was signalled.
    bool wait(int ms, void* other = nullptr);
    // Ends the child with exit code -1; true when that worked.
    bool stop();

    // One line of the child's output, without its line end. A CR LF pair ends one line.
    virtual void onConsole(const vcore::str& text);

    uint32_t processId() const;

private:
    struct child;
    std::shared_ptr<child> _child;
    uint32_t _readPosition = 0;
    char _byte = 0;
    bool _afterCR = false;
    vcore::str _text;
};

} // namespace vwin
