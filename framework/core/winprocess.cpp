/*
 * Starts child processes from an argument vector and, for startConsole(), turns the growth of a
 * log file into lines. The log is opened twice, once for the child to write and once for this side
 * to read, and readConsole() has to be called again and again to pick up what was added. The
 * handles sit in the shared child record, while the read position, the CR state and the unfinished
 * line belong to each object, so a copy keeps its own place in the log.
 */
#include "framework/core/winprocess.h"

#include "framework/core/internal/threadStop.h"
#include "framework/core/strtokens.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/kernel.h"
#include "platform/sys/processes.h"

#include <string>
#include <vector>

namespace vwin {

// The handles of one child and its log file, shared by copies and closed by the last.
struct winprocess::child {
    PROCESS_INFORMATION info{};
    HANDLE logWrite = nullptr;
    HANDLE logRead = nullptr;
    HANDLE readDone = CreateEventW(nullptr, FALSE, FALSE, nullptr); // the overlapped read's event

    child() = default;
    child(const child&) = delete;
    child& operator=(const child&) = delete;
    ~child()
    {
        closeProcess();
        closeLog();
        if (readDone)
            CloseHandle(readDone);
    }
    void closeProcess()
    {
        if (info.hProcess)
            CloseHandle(info.hProcess);
        // Clears the process id too, so until the next start processId() is 0 and wait() and
        // stop() return false.
        info = PROCESS_INFORMATION{};
    }
    void closeLog()
    {
        // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so both count as no
        // handle here.
        for (HANDLE* h : {&logWrite, &logRead}) {
            if (*h && *h != INVALID_HANDLE_VALUE)
                CloseHandle(*h);
            *h = nullptr;
        }
    }
};

winprocess::winprocess() : _child(std::make_shared<child>()) {}

winprocess::winprocess(const winprocess& other) = default;

winprocess& winprocess::operator=(const winprocess& other) = default;

winprocess::~winprocess() = default;

void winprocess::onConsole(const vcore::str&) {}

uint32_t winprocess::processId() const
{
    return _child->info.dwProcessId;
}

bool winprocess::start(const vcore::str& command)
{
    vcore::str text(command);
    vcore::strtokens_cpp tokens;
    tokens.splitStr(text);
    // Returns before anything is closed, so an empty command leaves the earlier child held.
    if (tokens.count() == 0)
        return false;
    platform::ProcessStart start;
    for (uint32_t i = 0; i < tokens.count(); ++i) {
        const vcore::strtoken& t = tokens[static_cast<int>(i)];
        start.arguments.emplace_back(t.getWCStr(), t.len());
    }
    start.program = start.arguments.front();
    // A new child of this object: the earlier one runs on, but this object no longer holds it.
    _child->closeProcess();
    return platform::createProcess(start, &_child->info) != FALSE;
}

bool winprocess::startConsole(const vcore::str& program)
{
    vcore::str name;
    name.sprintf(u"log%08x.txt", GetTickCount());
    _child->closeLog();
    // TRUE makes the write handle inheritable, which the child needs to use it as its output.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    _child->logWrite = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Opened second, because the file must exist by now; sharing for writing is needed as logWrite
    // already has it open.
    _child->logRead = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    _readPosition = 0;
    _afterCR = false;
    _text.clear();
    if (_child->logWrite == INVALID_HANDLE_VALUE || _child->logRead == INVALID_HANDLE_VALUE) {
        _child->closeLog();
        return false;
    }
    platform::ProcessStart start;
    start.program.assign(program.getWCStr(), program.len());
    start.arguments.push_back(start.program);
    start.standardOutput = _child->logWrite;
    start.standardError = _child->logWrite;
    _child->closeProcess();
    return platform::createProcess(start, &_child->info) != FALSE;
}

void winprocess::readConsole()
{
    if (!_child->logRead)
        return;
    for (;;) {
        OVERLAPPED overlapped{};
        // An overlapped handle keeps no file position, so each read names its own offset.
        overlapped.Offset = _readPosition;
        overlapped.hEvent = _child->readDone;
        DWORD done = 0;
        // Nothing new (the end of what the child wrote so far) ends this round.
        if (!ReadFile(_child->logRead, &_byte, 1, &done, &overlapped) || done == 0) {
            // The position has not moved, so the next call asks for the same byte again.
            CancelIo(_child->logRead);
            return;
        }
        WaitForSingleObject(_child->readDone, 0);
        _readPosition += done;
        const unsigned char c = static_cast<unsigned char>(_byte);
        // The CR already ended the line. As the flag is a member, a pair split between two calls
        // still counts as one line end.
        if (c == '\n' && _afterCR) {
            _afterCR = false;
            continue;
        }
        _afterCR = c == '\r';
        if (c == '\n' || c == '\r') {
            onConsole(_text);
            // Text without a line end stays in _text until a later call completes it.
            _text.clear();
        } else if (c >= 0x20 && c < 0x80) {
            _text.appendChar(static_cast<char16_t>(c));
        }
    }
}

bool winprocess::wait(int ms, void* other)
{
    if (!_child->info.hProcess)
        return false;
    // The process must come first: only index 0 counts as success below.
    HANDLE handles[2] = {_child->info.hProcess, other};
    const DWORD r = vcore::internal::waitOrStop(other ? 2 : 1, handles, false, static_cast<DWORD>(ms));
    return r == WAIT_OBJECT_0;
}

bool winprocess::stop()
{
    if (!_child->info.hProcess)
        return false;
    // The call does not wait for the process to be gone; wait() tells when it is.
    return TerminateProcess(_child->info.hProcess, static_cast<UINT>(-1)) != FALSE;
}

} // namespace vwin
