/*
 * Keeps one last error code per thread and turns codes into short English sentences.
 * FormatMessageA looks the code up in a fixed table and copies its sentence to the caller's buffer
 * with a line ending. When it fails, it leaves its reason in the same last error that GetLastError
 * reads; when it succeeds, that value stays untouched.
 */
#include "platform/sys/errors.h"

namespace {

// A new thread starts with ERROR_SUCCESS. Reading the value does not clear it.
thread_local DWORD lastError = ERROR_SUCCESS;

} // namespace

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD error)
{
    lastError = error;
}

namespace {

// The text carries no line ending; FormatMessageA adds it.
struct ErrorText {
    DWORD code;
    const char* text;
};

// The codes the platform's file, module and memory calls leave.
constexpr ErrorText kTexts[] = {
    {ERROR_SUCCESS, "The operation succeeded."},
    {ERROR_FILE_NOT_FOUND, "The file does not exist."},
    {ERROR_PATH_NOT_FOUND, "A folder of the path does not exist."},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many files are open."},
    {ERROR_ACCESS_DENIED, "Access is not allowed."},
    {ERROR_INVALID_HANDLE, "The handle is not valid."},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory."},
    {ERROR_BAD_FORMAT, "The file has a wrong format."},
    {ERROR_INVALID_DATA, "The data are not valid."},
    {ERROR_NOT_SAME_DEVICE, "The file cannot move to another disk."},
    {ERROR_SHARING_VIOLATION, "The file is in use."},
    {ERROR_HANDLE_EOF, "The end of the file was reached."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists already."},
    {ERROR_INVALID_PARAMETER, "A parameter is not valid."},
    {ERROR_DISK_FULL, "The disk is full."},
    {ERROR_INSUFFICIENT_BUFFER, "The buffer is too small."},
    {ERROR_INVALID_NAME, "The name is not valid."},
    {ERROR_MOD_NOT_FOUND, "The library was not found."},
    {ERROR_PROC_NOT_FOUND, "The function was not found."},
    {ERROR_NEGATIVE_SEEK, "The position would be before the start of the file."},
    {ERROR_DIR_NOT_EMPTY, "The folder is not empty."},
    {ERROR_ALREADY_EXISTS, "The object exists already."},
    {ERROR_FILENAME_EXCED_RANGE, "The name is too long."},
    {ERROR_DIRECTORY, "The name is no folder."},
    {ERROR_CANTREAD, "The data could not be read."},
    {ERROR_CANTWRITE, "The data could not be written."},
    {ERROR_IO_DEVICE, "The device failed to carry out the request."},
    {ERROR_PRIVILEGE_NOT_HELD, "The caller lacks the right to do this."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name cannot be resolved."},
};

} // namespace

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR out, DWORD size, va_list*)
{
    // Other flags may be set beside FORMAT_MESSAGE_FROM_SYSTEM and have no effect.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (const ErrorText& e : kTexts) {
        if (e.code != messageId)
            continue;
        DWORD n = 0;
        while (e.text[n])
            ++n;
        // Room for CR, LF and the terminator: "Access is not allowed." has 22 characters, so it
        // needs a size of 25 and returns 24. The check comes before the copy, so a short buffer is
        // never written in part.
        if (size < n + 3) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        for (DWORD i = 0; i < n; ++i)
            out[i] = e.text[i];
        out[n] = '\r';
        out[n + 1] = '\n';
        out[n + 2] = 0;
        return n + 2;
    }
    // Reached when no row has the code, as for ERROR_NO_MORE_FILES; the buffer is left unwritten.
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
}
