/*
 * Starts child programs with posix_spawn and turns their end into a waitable kernel object with an
 * exit code. createProcess resolves the path, prepares streams, arguments and environment, spawns,
 * and then gives the new object to both a detached watcher thread and the handle table. The
 * watcher blocks until the child ends, records the code, reaps the child and wakes the waiters.
 * The calls that read the exit code or terminate the child find the object by its handle and share
 * its state with the watcher under systemLock().
 */
#include "platform/sys/processes.h"

#include "platform/internal/waitable.h"
#include "platform/sys/debugLog.h"
#include "platform/sys/errors.h"
#include "platform/sys/internal/fileDescriptor.h"
#include "platform/sys/internal/kernelObject.h"
#include "platform/sys/internal/posixError.h"
#include "platform/sys/osText.h"
#include "platform/sys/threads.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using platform::internal::KernelKind;
using platform::internal::KernelObject;
using platform::internal::SystemGuard;
using platform::internal::systemLock;

namespace {

// The watcher holds its own reference, so closing the handle does not stop the child from being
// reaped. `ended` turns true once and is never reset, so ready() stays true from then on.
class ProcessObject : public KernelObject {
public:
    explicit ProcessObject(pid_t pid) : KernelObject(KernelKind::Process), pid(pid) {}
    bool ready(DWORD) override { return ended; }
    bool take(DWORD) override { return false; }

    const pid_t pid;
    // Under systemLock(). `exited` turns true before the child is reaped, so a signal sent while
    // it is false still reaches our child and never a later process with its number.
    bool exited = false;
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;
    // The code from the latest TerminateProcess call; it counts only if SIGKILL is what ended the
    // child.
    std::optional<DWORD> terminatedWith;
};

// An exit with 7 gives 7, and signal 15 gives 128 + 15 = 143. SIGKILL gives the TerminateProcess
// code if one was recorded, otherwise 128 + 9 = 137. A child that exits by itself before the kill
// takes effect keeps its own status.
DWORD codeOf(const siginfo_t& info, const std::optional<DWORD>& terminatedWith)
{
    if (info.si_code == CLD_EXITED)
        return static_cast<DWORD>(info.si_status & 0xFF);
    if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
        if (terminatedWith && info.si_status == SIGKILL)
            return *terminatedWith;
        return EXIT_CODE_SIGNAL_BASE + static_cast<DWORD>(info.si_status);
    }
    return 0;
}

// One watcher per child: it waits for the child to end, records the end and reaps it.
void watch(std::shared_ptr<ProcessObject> child)
{
    siginfo_t info{};
    int waited;
    do {
        // WNOWAIT leaves the ended child unreaped, so its process id cannot be reused before the
        // waitpid below.
        waited = ::waitid(P_PID, static_cast<id_t>(child->pid), &info, WEXITED | WNOWAIT);
    } while (waited != 0 && errno == EINTR);
    {
        SystemGuard guard(systemLock());
        child->exited = true;
        // The code is known before the child is reaped: whoever finds the child gone finds its
        // code too, and never STILL_ACTIVE.
        child->exitCode = waited == 0 ? codeOf(info, child->terminatedWith) : 0;
    }
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(child->pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    // Waiters are released only after the reaping, so a caller whose wait has returned finds the
    // process gone from the system.
    SystemGuard guard(systemLock());
    child->ended = true;
    child->signalWaiters();
}

bool isFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool endsWithExe(const std::string& path)
{
    // Also keeps size() - 4 below from wrapping around.
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return tail == ".exe";
}

// The program's absolute path: relative paths from the working directory, "X.exe" as "X"
// when only that exists.
std::optional<std::string> programPath(const std::u16string& program)
{
    // With the working directory /work, `tools\X.exe` becomes /work/tools/X.exe, or /work/tools/X
    // if only that is a regular file. If neither exists, the .exe path is returned and the spawn
    // reports the error.
    std::string path = platform::toOsText(program);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.empty())
        return std::nullopt;
    if (path[0] != '/') {
        // Given no buffer, getcwd allocates one, hence the free below.
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd)
            return std::nullopt;
        path = std::string(cwd) + "/" + path;
        ::free(cwd);
    }
    if (!isFile(path) && endsWithExe(path)) {
        const std::string bare = path.substr(0, path.size() - 4);
        if (isFile(bare))
            return bare;
    }
    return path;
}

std::shared_ptr<ProcessObject> processOf(HANDLE process)
{
    return std::static_pointer_cast<ProcessObject>(
        platform::internal::findKernelObject(process, KernelKind::Process));
}

// Our environment with `added` ("NAME=value") in place of our entries of the same names.
std::vector<std::string> environmentWith(const std::vector<std::u16string>& added)
{
    std::vector<std::string> extra;
    for (const std::u16string& e : added)
        extra.push_back(platform::toOsText(e));
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        const size_t equals = entry.find('=');
        // The name keeps its '=', so an added PATH=/x replaces our PATH entry but leaves PATHEXT
        // alone.
        const std::string name = entry.substr(0, equals == std::string::npos ? entry.size() : equals + 1);
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || x.compare(0, name.size(), name) == 0;
        if (!replaced)
            out.push_back(entry);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// posix_spawn's file actions, freed on every path.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

} // namespace

namespace platform {

BOOL createProcess(const ProcessStart& start, LPPROCESS_INFORMATION info)
{
    if (!info || start.program.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::optional<std::string> path = programPath(start.program);
    if (!path) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }

    // The child performs these actions in the order they are added. The copies onto descriptors 1
    // and 2 must come before the closing of everything from 3 up, or their sources would already
    // be closed.
    FileActions files;
    // These references last until the function returns, past the spawn that uses the descriptors.
    std::shared_ptr<KernelObject> keepOutput;
    std::shared_ptr<KernelObject> keepError;
    if (start.standardOutput) {
        const int fd = platform::internal::fileDescriptorOf(start.standardOutput, keepOutput);
        if (fd < 0)
            return FALSE;
        posix_spawn_file_actions_adddup2(&files.actions, fd, STDOUT_FILENO);
    }
    if (start.standardError) {
        const int fd = platform::internal::fileDescriptorOf(start.standardError, keepError);
        if (fd < 0)
            return FALSE;
        posix_spawn_file_actions_adddup2(&files.actions, fd, STDERR_FILENO);
    }
    // The child gets its standard streams and nothing else of ours: no sockets, no files.
    posix_spawn_file_actions_addclosefrom_np(&files.actions, STDERR_FILENO + 1);

    std::vector<std::string> arguments;
    arguments.reserve(start.arguments.size() + 1);
    for (const std::u16string& a : start.arguments)
        arguments.push_back(platform::toOsText(a));
    // With no arguments given, the child's own name is the program as the caller wrote it, not the
    // resolved path.
    if (arguments.empty())
        arguments.push_back(platform::toOsText(start.program));
    // The pointers lead into the strings of `arguments`, which must not change or go away before
    // the spawn.
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Built before the spawn: nothing of ours changes for the child's sake.
    std::vector<std::string> environment;
    std::vector<char*> envp;
    if (!start.environment.empty()) {
        environment = environmentWith(start.environment);
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }

    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, path->c_str(), &files.actions, nullptr, argv.data(),
                                     envp.empty() ? environ : envp.data());
    // posix_spawn returns the error number itself rather than reporting it through errno.
    if (failed) {
        platform::debugLog("processes", "%s did not start (errno %d)", path->c_str(), failed);
        return platform::internal::failWithErrno(failed);
    }

    auto child = std::make_shared<ProcessObject>(pid);
    try {
        std::thread(watch, child).detach();
    } catch (const std::system_error&) {
        // Without a watcher nobody would learn the end: the child is not left behind unseen.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    HANDLE handle = platform::internal::addKernelObject(child);
    if (!handle)
        return FALSE;
    // Filled in only after the last step that can fail, so a failed call leaves `info` untouched.
    info->hProcess = handle;
    info->hThread = nullptr;
    info->dwProcessId = static_cast<DWORD>(pid);
    info->dwThreadId = static_cast<DWORD>(pid);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace platform

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
    std::shared_ptr<ProcessObject> child = processOf(process);
    if (!child)
        return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The watcher sets the code before it reaps and signals, so the final code can be readable
    // slightly before a wait on the handle returns.
    SystemGuard guard(systemLock());
    *exitCode = child->exitCode;
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode)
{
    std::shared_ptr<ProcessObject> child = processOf(process);
    if (!child)
        return FALSE;
    // Held from the test of `exited` through the kill. The watcher needs this lock before it can
    // reap, so the process id still belongs to our child when the signal goes out.
    SystemGuard guard(systemLock());
    if (child->exited)
        return TRUE;
    child->terminatedWith = exitCode;
    if (::kill(child->pid, SIGKILL) != 0)
        return platform::internal::failWithErrno(errno);
    // The signal has only been sent: the exit code changes once the watcher has seen the end.
    return TRUE;
}

DWORD GetProcessId(HANDLE process)
{
    std::shared_ptr<ProcessObject> child = processOf(process);
    // The number stays the same after the child has ended, when the system may already have given
    // it to another process.
    return child ? static_cast<DWORD>(child->pid) : 0;
}
