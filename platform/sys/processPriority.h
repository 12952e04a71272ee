#pragma once

// This process: its pseudo-handle and its priority class.
//
// A priority class becomes the scheduling priority (nice value) of every thread of the process;
// threads started later inherit it from the thread that starts them. Linux lets a process without
// the privilege lower its priority but not raise it: such a raise fails and changes nothing.

#include "platform/export.h"
#include "platform/types.h"

constexpr DWORD IDLE_PRIORITY_CLASS = 0x00000040;
constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x00004000;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x00008000;
constexpr DWORD HIGH_PRIORITY_CLASS = 0x00000080;
constexpr DWORD REALTIME_PRIORITY_CLASS = 0x00000100;

// Stands for the calling process; needs no closing.
PLATFORM_API HANDLE GetCurrentProcess();

// Only the calling process has a priority here: any other handle fails (ERROR_INVALID_HANDLE).
// An unknown class fails with ERROR_INVALID_PARAMETER, a refused raise with
// ERROR_PRIVILEGE_NOT_HELD.
PLATFORM_API BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
// The class last set; before that, the class nearest to the process's nice value. 0 on failure.
PLATFORM_API DWORD GetPriorityClass(HANDLE process);
