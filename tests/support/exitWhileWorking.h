#pragma once

// The end of a process that works on in other threads, as the hosts end: they return from main
// with their players still running. A test runs it in a death test's child:
//     EXPECT_EXIT(vtest::exitWhileWorking(oneRound), testing::ExitedWithCode(0), "");

#include <functional>

namespace vtest {

// Runs `round` over and over on a thread of its own and ends the process with exit(0) once it
// has gone round once. The process then waits, after the globals of the program and of every
// library have been taken down, until the work has gone round a thousand times more: work stuck
// on something taken down ends the process with 4 instead, work that crashes with its signal.
[[noreturn]] void exitWhileWorking(std::function<void()> round);

} // namespace vtest
