// The console writer in a program of its own (consoleChild.cpp), its standard output or error on a
// pipe, a file or a terminal that the test reads only when it chooses.
#include "platform/sys/console.h"

#include "tests/support/programFolder.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string numbered(long n)
{
    char line[96];
    std::snprintf(line, sizeof line, "line %06ld of the console test, long enough to fill a pipe in time\n", n);
    return line;
}

// The console test program with standard output (1) or error (2) on `console`. Its commands go
// through a pipe; it answers each on another once its writes have returned.
class ConsoleChild {
public:
    ConsoleChild(int console, int stream)
    {
        int commands[2];
        int answers[2];
        if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0)
            return;
        const std::string program = vtest::programFolder() + "/vconsolechild";
        _pid = ::fork();
        if (_pid == 0) {
            if (::dup2(commands[0], 0) < 0 || ::dup2(console, stream) < 0 || ::dup2(answers[1], 3) < 0)
                ::_exit(127);
            char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
            ::execv(program.c_str(), argv);
            ::_exit(127);
        }
        ::close(commands[0]);
        ::close(answers[1]);
        _commands = commands[1];
        _answers = answers[0];
        ::fcntl(_answers, F_SETFL, O_NONBLOCK);
    }
    ~ConsoleChild()
    {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        ::close(_commands);
        ::close(_answers);
    }

    // True once the child answered: every write of the command returned.
    bool run(const std::string& command)
    {
        const std::string line = command + "\n";
        if (_pid <= 0 || ::write(_commands, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return false;
        std::string answer;
        return vtest::waitFor([&] {
            char c;
            while (::read(_answers, &c, 1) == 1)
                answer += c;
            return answer == "ok\n";
        });
    }

    bool running()
    {
        return _pid > 0 && ::waitpid(_pid, nullptr, WNOHANG) == 0;
    }

private:
    pid_t _pid = -1;
    int _commands = -1;
    int _answers = -1;
};

// What is waiting in the read end, without waiting for more.
std::string drain(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

bool nonBlocking(int fd)
{
    return (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

struct Pipe {
    Pipe() { ok = ::pipe2(ends, O_CLOEXEC) == 0; }
    ~Pipe()
    {
        close(0);
        close(1);
    }
    void close(int end)
    {
        if (ends[end] >= 0)
            ::close(ends[end]);
        ends[end] = -1;
    }
    int ends[2] = {-1, -1};
    bool ok = false;
};

} // namespace

TEST(ConsoleWriter, APipeNobodyReadsDropsWholeLinesAndCountsThemWhenItReadsAgain)
{
    const struct {
        const char* name;
        int stream;
        const char* command;
    } rows[] = {{"standard output", 1, "out"}, {"standard error", 2, "err"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Pipe console;
        ASSERT_TRUE(console.ok);
        ConsoleChild child(console.ends[1], row.stream);

        // Far more than the pipe holds: the writes return all the same.
        ASSERT_TRUE(child.run(std::string(row.command) + " 10000"));
        // The description the child shares with the test keeps its flags.
        EXPECT_FALSE(nonBlocking(console.ends[1]));
        std::string seen = drain(console.ends[0]);
        ASSERT_TRUE(child.run(std::string(row.command) + " 1"));
        seen += drain(console.ends[0]);

        // The lines the pipe took, whole and in order; the count of the others; the next line.
        size_t at = 0;
        long next = 1;
        while (seen.compare(at, numbered(next).size(), numbered(next)) == 0)
            at += numbered(next++).size();
        const long taken = next - 1;
        ASSERT_GT(taken, 0);
        ASSERT_LT(taken, 10000);
        const std::string note = "console: " + std::to_string(10000 - taken) + " line(s) dropped\n";
        EXPECT_EQ(seen.substr(at), note + numbered(10001));
        EXPECT_TRUE(child.running());
    }
}

TEST(ConsoleWriter, AFileTakesEveryLine)
{
    vtest::TempDir folder("vconsole");
    const std::string path = folder.file("console.txt");
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    {
        ConsoleChild child(file, 1);
        ASSERT_TRUE(child.run("out 10000"));
    }
    ::close(file);
    std::string expected;
    for (long n = 1; n <= 10000; ++n)
        expected += numbered(n);
    EXPECT_EQ(vtest::readFile(path), expected);
}

TEST(ConsoleWriter, APipeWhoseReaderHasGoneDoesNotEndTheProgram)
{
    Pipe console;
    ASSERT_TRUE(console.ok);
    ConsoleChild child(console.ends[1], 1);
    ASSERT_TRUE(child.run("out 10"));
    console.close(0);
    ASSERT_TRUE(child.run("out 1000"));
    ASSERT_TRUE(child.run("part unfinished"));
    ASSERT_TRUE(child.run("out 1"));
    EXPECT_TRUE(child.running());
}

TEST(ConsoleWriter, ATerminalNobodyReadsDoesNotStopTheProgramNorChangeForOthers)
{
    int terminal = -1;
    int device = -1;
    ASSERT_EQ(::openpty(&terminal, &device, nullptr, nullptr, nullptr), 0);
    {
        ConsoleChild child(device, 1);
        ASSERT_TRUE(child.run("out 10000"));
        EXPECT_FALSE(nonBlocking(device));
        // The line begun before the terminal filled is finished when it takes lines again.
        const std::string seen = drain(terminal);
        EXPECT_NE(seen.find(numbered(1).substr(0, 20)), std::string::npos);
        ASSERT_TRUE(child.run("out 1"));
        const std::string after = drain(terminal);
        EXPECT_NE(after.find(" line(s) dropped\r\n"), std::string::npos) << after;
        EXPECT_TRUE(child.running());
    }
    ::close(terminal);
    ::close(device);
}
