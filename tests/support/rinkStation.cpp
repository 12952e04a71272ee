#include "tests/support/rinkStation.h"

#include "tests/support/programFolder.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <regex>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vtest {

namespace {

std::string currentDirectory()
{
    char path[PATH_MAX];
    return ::getcwd(path, sizeof path) ? std::string(path) : std::string(".");
}

// The test's environment for a station: Qt's offscreen platform or the X server given, the
// station's own settings folder, no session bus, and a leak check that unwinds fully (Qt's
// libraries have no frame pointers).
std::vector<std::string> stationEnvironment(const std::string& directory, const std::string& display)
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
            entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
            entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("LSAN_OPTIONS=" + leakOptions);
    if (display.empty()) {
        env.push_back("QT_QPA_PLATFORM=offscreen");
    } else {
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("DISPLAY=" + display);
    }
    env.push_back("XDG_CONFIG_HOME=" + directory + "/config");
    // A session bus that is not there. Without an address Qt's bus library starts a bus itself,
    // forking from one of the station's threads; under the sanitizers such a child can spin
    // for good, outliving the station.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + directory + "/no-session-bus");
    return env;
}

// A write to a pipe whose reader has gone must fail, not end the test with SIGPIPE.
bool writeWithoutSigpipe(int fd, const std::string& bytes)
{
    sigset_t pipeOnly, old;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!ok && errno == EPIPE) {
        const timespec none{0, 0};
        sigtimedwait(&pipeOnly, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

} // namespace

RinkStation::RinkStation(std::string name, std::string program)
    : _name(std::move(name)), _program(std::move(program))
{
    _directory = currentDirectory() + "/" + _name;
    ::mkdir(_directory.c_str(), 0755);
    ::mkdir((_directory + "/config").c_str(), 0755);
    if (_program == "KelvoTouch")
        _arguments = {"rink.xml"};
}

RinkStation::~RinkStation()
{
    kill();
}

bool RinkStation::setLayout(const std::string& layout)
{
    return writeFile("rink.xml", layout);
}

bool RinkStation::writeFile(const std::string& name, const std::string& bytes) const
{
    return vtest::writeFile(_directory + "/" + name, bytes);
}

void RinkStation::setEnvironment(const std::string& name, const std::string& value)
{
    _environment.push_back(name + "=" + value);
}

bool RinkStation::start()
{
    if (running())
        return false;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    int outputEnds[2] = {-1, -1};
    if (_outputUnread && ::pipe2(outputEnds, O_CLOEXEC) != 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return false;
    }

    const std::string program = programFolder() + "/" + _program;
    const std::string out = _directory + "/stdout.txt";
    const std::string err = _directory + "/stderr.txt";
    // For the client, any first letter but t, d, e, n and j names the layout file itself.
    std::vector<std::string> args{program};
    args.insert(args.end(), _arguments.begin(), _arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = stationEnvironment(_directory, _display);
    // What the test sets replaces what the test's own environment has of that name.
    for (const std::string& set : _environment) {
        const std::string name = set.substr(0, set.find('=') + 1);
        env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
                  env.end());
    }
    env.insert(env.end(), _environment.begin(), _environment.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Forked rather than spawned: the station must end with the test, also when the test is
    // killed before it could end its stations, or it would hold its ports and displays.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec. A group of its own, so that a kill
        // ends what the station started too (a replay host outlives its client on purpose).
        if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
        const rlimit files{_openFiles, _openFiles};
        if (_openFiles > 0 && ::setrlimit(RLIMIT_NOFILE, &files) != 0)
            ::_exit(127);
        const int outFd =
            _outputUnread ? outputEnds[1] : ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (outFd < 0 || errFd < 0 || ::dup2(pipeEnds[0], 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 ||
            ::chdir(_directory.c_str()) != 0)
            ::_exit(127);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipeEnds[0]);
    if (outputEnds[1] >= 0)
        ::close(outputEnds[1]);
    if (pid < 0) {
        ::close(pipeEnds[1]);
        if (outputEnds[0] >= 0)
            ::close(outputEnds[0]);
        return false;
    }
    _unreadOutput = outputEnds[0];
    // Also here, so that a kill right after the start cannot miss the group.
    ::setpgid(pid, pid);
    _pid = pid;
    _input = pipeEnds[1];
    return true;
}

void RinkStation::kill()
{
    if (_pid <= 0) {
        forgetProcess();
        return;
    }
    ::kill(-_pid, SIGKILL);
    int status = 0;
    ::waitpid(_pid, &status, 0);
    forgetProcess();
}

// The station has been reaped: what it started goes with it, and its input closes.
void RinkStation::forgetProcess()
{
    if (_pid > 0)
        ::kill(-_pid, SIGKILL);
    _pid = -1;
    if (_input >= 0) {
        ::close(_input);
        _input = -1;
    }
    if (_unreadOutput >= 0) {
        ::close(_unreadOutput);
        _unreadOutput = -1;
    }
}

bool RinkStation::running()
{
    if (_pid <= 0)
        return false;
    int status = 0;
    if (::waitpid(_pid, &status, WNOHANG) != _pid)
        return true;
    forgetProcess();
    return false;
}

std::optional<int> RinkStation::waitExit(std::chrono::milliseconds deadline)
{
    if (_pid <= 0)
        return std::nullopt;
    int status = 0;
    const pid_t pid = _pid;
    if (!waitFor([&] { return ::waitpid(pid, &status, WNOHANG) != 0; }, deadline))
        return std::nullopt;
    forgetProcess();
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return std::nullopt;
}

bool RinkStation::send(const std::string& line)
{
    if (!running())
        return false;
    return writeWithoutSigpipe(_input, line + "\n");
}

bool RinkStation::touch(const std::string& object, double fx, double fy)
{
    char line[512];
    std::snprintf(line, sizeof line, "touch %s %.4f %.4f", object.c_str(), fx, fy);
    return send(line);
}

std::string RinkStation::file(const std::string& name) const
{
    return readFile(_directory + "/" + name);
}

size_t RinkStation::outputCount(const std::string& text) const
{
    const std::string all = output();
    size_t count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
        ++count;
    return count;
}

int portInSettings(const std::string& directory, const std::string& service)
{
    const std::string bytes = readFile(directory + "/Kelvo_Port.ini");
    std::string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // UTF-16: the settings hold only ASCII, one low byte each.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
    } else {
        text = bytes;
    }
    const std::regex entry("\\[" + service + "\\]\\s*port\\s*=\\s*\"?([0-9]+)", std::regex::icase);
    std::smatch found;
    if (!std::regex_search(text, found, entry))
        return 0;
    return std::stoi(found[1].str());
}

} // namespace vtest
