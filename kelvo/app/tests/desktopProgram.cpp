#include "kelvo/app/tests/desktopProgram.h"

#include "kelvo/app/tests/virtualDisplay.h"
#include "tests/support/programFolder.h"
#include "tests/support/tempDir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vtest {

namespace {

// The test's environment with the display and the platform of the virtual screen. The leak
// check unwinds fully, so that what Qt keeps until exit is known by the functions that made it
// (Qt's libraries have no frame pointers to unwind by).
std::vector<std::string> displayEnvironment(const std::string& display, const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    std::string leakOptions = "fast_unwind_on_malloc=0";
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("LSAN_OPTIONS=", 0) == 0) {
            leakOptions = entry.substr(13) + ":" + leakOptions;
            continue;
        }
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0)
            continue;
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    // A session bus that is not there (the working directory is the test's own): without an
    // address Qt's bus library forks to start one, and under the sanitizers that child can spin
    // for good after the program ended.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=no-session-bus");
    env.push_back("LSAN_OPTIONS=" + leakOptions);
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

} // namespace

DesktopProgram::DesktopProgram(const VirtualDisplay& display, const std::string& program,
                               const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
    : outputFile_(program + "-stdout.txt")
{
    const std::string path = programFolder() + "/" + program;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> env = displayEnvironment(display.name(), environment);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (pid_ > 0)
        input_ = fds[1];
    else
        ::close(fds[1]);
}

DesktopProgram::~DesktopProgram()
{
    if (input_ >= 0)
        ::close(input_);
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
}

bool DesktopProgram::ended()
{
    if (!ended_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_)
        ended_ = true;
    return ended_;
}

bool DesktopProgram::send(const std::string& line)
{
    if (input_ < 0 || ended())
        return false;
    const std::string text = line + "\n";
    // The program is gone when the pipe has no reader: that is an answer, not a signal.
    ::signal(SIGPIPE, SIG_IGN);
    return ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string DesktopProgram::output() const
{
    return readFile(outputFile_);
}

} // namespace vtest
