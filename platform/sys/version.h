#pragma once

// Version records of our own programs and libraries. Each deliverable carries one, made at
// build time by v_add_version_info in CMake: the file and product version numbers and the
// texts "FileVersion", "ProductVersion", "ProductName", "FileDescription" and
// "OriginalFilename". It lies in a section of its own (".vversion") of the file, so it can be
// read from any program or library file, loaded or not.

#include "platform/export.h"
#include "platform/types.h"

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS; // a.b of a.b.c.d as a << 16 | b
    DWORD dwFileVersionLS; // c << 16 | d
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// The record's size; 0 when the file has none (ERROR_RESOURCE_TYPE_NOT_FOUND) or cannot be
// read (ERROR_FILE_NOT_FOUND and the like). `handle`, when given, is set to 0.
PLATFORM_API DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle);
// Copies the record into `data` (`size` bytes at least).
PLATFORM_API BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD size, LPVOID data);
// Looks into a record: "\" gives the VS_FIXEDFILEINFO, "\VarFileInfo\Translation" the
// language and code page (0x0409, 1200), "\StringFileInfo\<any>\<Key>" a text and its length
// in characters with the terminator.
PLATFORM_API BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, UINT* length);

namespace platform {

// The record as it lies in the section: this header, the fixed information, then pairs of
// terminated UTF-16 texts, key and value, ended by an empty key.
struct VersionRecordHeader {
    DWORD magic; // kVersionRecordMagic
    DWORD size;  // of the whole record
};
constexpr DWORD kVersionRecordMagic = 0x52455656; // "VVER"

} // namespace platform
