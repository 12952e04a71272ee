#pragma once

// The registry: keys below three predefined roots, each key holding named values of a type.
//
// Everything lives in one settings file of the user: "zav/registry" in the configuration
// directory ($XDG_CONFIG_HOME, else ~/.config). The machine-wide roots are kept there too. Key
// and value names are only ever entries of that file, never paths.
//
// Several processes share the file. Every open and every query reads it again, so what another
// process wrote is seen at once; every change takes an exclusive lock ("registry.lock" beside
// the file), reads the file again, applies itself and puts a complete new file in place, so a
// reader never meets half a file and no writer loses another's change.
//
// Names compare without regard to the case of ASCII letters and keep the case they were created
// with. A key path passed to the calls uses '\' between its names; '/' is an ordinary character.

#include "platform/export.h"
#include "platform/sys/kernel.h"
#include "platform/types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// The longest key name, and the largest value this store keeps.
constexpr DWORD REG_MAX_KEY_NAME = 255;
constexpr DWORD REG_MAX_VALUE_SIZE = 1024 * 1024;

// The calls answer an error code (ERROR_SUCCESS, errors.h) rather than setting the last error.
//
// An empty or null `subKey` opens `key` itself again. ERROR_FILE_NOT_FOUND when a key on the
// path does not exist; ERROR_INVALID_PARAMETER for an empty name inside the path or one longer
// than REG_MAX_KEY_NAME; ERROR_INVALID_HANDLE for a closed or unknown key.
PLATFORM_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Opens the key, creating every missing key on the path; `disposition` (may be null) tells
// which. ERROR_CANTWRITE when the store cannot be written.
PLATFORM_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                                     DWORD options, REGSAM access, LPSECURITY_ATTRIBUTES security,
                                     PHKEY result, LPDWORD disposition);
// The type and bytes of a value (null or empty name: the key's default value). Without `data`
// only the type and the size are given; with a `size` too small for the data, ERROR_MORE_DATA
// and the size needed. ERROR_FILE_NOT_FOUND for a missing value, ERROR_KEY_DELETED when the key
// is no longer in the store, ERROR_ACCESS_DENIED for a key opened without KEY_QUERY_VALUE.
PLATFORM_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type,
                                      LPBYTE data, LPDWORD size);
// Stores the bytes as given under `type`. ERROR_ACCESS_DENIED for a key opened without
// KEY_SET_VALUE, ERROR_INVALID_PARAMETER above REG_MAX_VALUE_SIZE bytes.
PLATFORM_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                                    const BYTE* data, DWORD size);
// The predefined roots stay open whatever is done with them.
PLATFORM_API LSTATUS RegCloseKey(HKEY key);
