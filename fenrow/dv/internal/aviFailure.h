#pragma once

// The AVI code's one use of exceptions: a failure deep in a frame read or write carries its text
// up to the frame call, which prints it and answers false. Nothing leaves the AVI code.

#include <exception>

namespace vvideo::internal {

class aviFailure : public std::exception {
public:
    const char* what() const noexcept override { return _text; }
    char _text[256] = {};
};

// Formats the text and throws it.
[[noreturn]] void throwAviFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One line on standard output: "FileIOAVI error: <text>", or the line for a failure without a
// text (null).
void reportAviFailure(const char* text);

// Runs one frame operation, turning what it throws into its line and false.
template <typename Operation>
bool catchAviFailure(Operation operation)
{
    try {
        return operation();
    } catch (const aviFailure& failure) {
        reportAviFailure(failure.what());
    } catch (...) {
        reportAviFailure(nullptr);
    }
    return false;
}

} // namespace vvideo::internal
