#pragma once

// Modules: the program and the libraries loaded into it. A module handle (HMODULE) is the
// address at which the module is mapped, so any address inside a module leads to its handle.
//
// A library "X.dll" is the file "X.so" in the program's own folder (a name without extension
// gets ".so"); a relative name is taken from that folder too, an absolute one as it is, never
// from a search path. Libraries are loaded with their symbols kept local, so two copies of the
// framework never bind to each other. The system's own libraries ("kernel32.dll",
// "user32.dll", "msimg32.dll") are the stand-in itself, libplatform.so.

#include "platform/export.h"
#include "platform/types.h"

using FARPROC = void (*)();

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x00000001;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x00000002;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x00000004;

// Null on failure: ERROR_MOD_NOT_FOUND for a missing file, ERROR_BAD_EXE_FORMAT for one that
// cannot be loaded. Each successful call counts a reference that FreeLibrary gives back.
PLATFORM_API HMODULE LoadLibraryW(LPCWSTR name);
PLATFORM_API BOOL FreeLibrary(HMODULE module);
// A function or variable that the module itself exports (not one of the libraries it uses).
// ELF modules export by name only: an ordinal (a value below 0x10000) finds nothing
// (ERROR_PROC_NOT_FOUND).
PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// An already loaded module by its name as LoadLibraryW takes it; null is the program.
PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR name);
PLATFORM_API HMODULE GetModuleHandleA(LPCSTR name);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS `nameOrAddress` is any address inside the
// module. Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT a reference is counted for
// FreeLibrary, as by LoadLibraryW.
PLATFORM_API BOOL GetModuleHandleExW(DWORD flags, LPCWSTR nameOrAddress, HMODULE* module);
// The module's full path; null is the program. Answers the characters written; a path that
// does not fit is cut, and the answer is then `size` (ERROR_INSUFFICIENT_BUFFER).
PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR out, DWORD size);
