#pragma once

// Child processes. A program starts from an argument vector, never from a command line that a
// shell or the child would have to take apart again, and by its path, never through a search
// path: a relative path is taken from the working directory. A program the programs call
// "X.exe" is the file "X" when no "X.exe" exists.
//
// A process handle is a kernel handle (CloseHandle, the waits of kernel.h), signalled when the
// child has ended. Closing it leaves the child running.

#include "platform/export.h"
#include "platform/sys/kernel.h"
#include "platform/types.h"

#include <string>
#include <vector>

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread; // always null: a child's threads are not ours to hold
    DWORD dwProcessId;
    DWORD dwThreadId; // the system's id of the child's first thread, which is its process id
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// GetExitCodeProcess of a child that was ended by a signal TerminateProcess did not send.
constexpr DWORD EXIT_CODE_SIGNAL_BASE = 128;

namespace platform {

struct ProcessStart {
    std::u16string program;                // a path to the program file
    std::vector<std::u16string> arguments; // the child's whole vector, its own name first
    // "NAME=value" entries the child gets beside our environment, each in place of ours of that
    // name. Ours stays as it is: the child's environment is made for it alone.
    std::vector<std::u16string> environment;
    // File handles (files.h) for the child's standard output and error; null keeps ours.
    HANDLE standardOutput = nullptr;
    HANDLE standardError = nullptr;
};

// Starts the child. FALSE with ERROR_FILE_NOT_FOUND for a missing program, ERROR_ACCESS_DENIED
// for one that may not be run, ERROR_INVALID_HANDLE for a standard handle that is no file.
PLATFORM_API BOOL createProcess(const ProcessStart& start, LPPROCESS_INFORMATION info);

} // namespace platform

// STILL_ACTIVE (threads.h) while the child runs, then its exit status; for a child ended by a
// signal, the code TerminateProcess was given, or EXIT_CODE_SIGNAL_BASE plus the signal number.
PLATFORM_API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Ends the child at once (SIGKILL); `exitCode` becomes its exit code. TRUE also when it had
// ended already.
PLATFORM_API BOOL TerminateProcess(HANDLE process, UINT exitCode);
PLATFORM_API DWORD GetProcessId(HANDLE process);
