/*
 * Starts a small child program through createProcess and checks from outside what reached it:
 * arguments, environment, standard output and open descriptors. The child's first argument picks
 * its job, and it answers through its exit code or a file that the test reads back by relative
 * name. Child ties each start to a scope: the constructor starts the program and keeps the
 * outcome, the destructor ends it, so a failed assertion leaves no process running.
 */
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/kernel.h"
#include "platform/sys/osText.h"
#include "platform/sys/processes.h"
#include "platform/sys/threads.h"
#include "tests/support/childProgram.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::u16string wide(const std::string& s)
{
    return platform::fromOsText(s);
}

// A started child, closed and waited for at the end of the test.
struct Child {
    explicit Child(std::vector<std::string> arguments, std::string program = vtest::childProgram(),
                   HANDLE output = nullptr, std::vector<std::string> environment = {})
    {
        platform::ProcessStart start;
        start.program = wide(program);
        // The program is given twice: once as the file to run and once as the first argument,
        // which the child sees as its own name.
        start.arguments.push_back(wide(program));
        for (const std::string& a : arguments)
            start.arguments.push_back(wide(a));
        for (const std::string& e : environment)
            start.environment.push_back(wide(e));
        start.standardOutput = output;
        started = platform::createProcess(start, &info) != FALSE;
        // Read straight after the call, before another one can replace the last error. It means
        // something only when started is false.
        error = GetLastError();
    }
    ~Child()
    {
        // A failed start leaves no process to end and no handle to close.
        if (!started)
            return;
        // This also runs for a child that has already ended, where the call succeeds and the first
        // exit code stays. The wait before the close makes sure that the process is gone when the
        // scope ends.
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hProcess);
    }
    // Waits at most ten seconds. A child still running then reports STILL_ACTIVE, so the test
    // fails on the comparison instead of hanging. It can be called again, since an ended process
    // stays signalled.
    DWORD exitCode()
    {
        WaitForSingleObject(info.hProcess, 10000);
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        return code;
    }

    PROCESS_INFORMATION info{};
    bool started = false;
    DWORD error = 0;
};

TEST(Processes, ExitCodeArrivesWhenTheChildEnds)
{
    Child child({"exit", "7"});
    ASSERT_TRUE(child.started);
    EXPECT_EQ(WaitForSingleObject(child.info.hProcess, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(child.exitCode(), 7u);
    EXPECT_EQ(GetProcessId(child.info.hProcess), child.info.dwProcessId);
    // No thread handle is given out, so ~Child has only hProcess to close.
    EXPECT_EQ(child.info.hThread, nullptr);
}

TEST(Processes, ArgumentsArriveUnchanged)
{
    // These are arguments that a shell would split, expand or drop. The child writes one per line,
    // so the empty last one shows as a blank line at the end of the file.
    Child child({"args", "out.txt", "two words", "\"quoted\"", "$HOME", "a;b|c", ""});
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.exitCode(), 0u);
    EXPECT_EQ(vtest::readFile("out.txt"),
              vtest::childProgram() + "\nargs\nout.txt\ntwo words\n\"quoted\"\n$HOME\na;b|c\n\n");
}

TEST(Processes, ChildGetsOurEnvironmentWithTheGivenEntriesInPlace)
{
    // Two entries every test run has; nothing of ours is changed for the test.
    const char* path = ::getenv("PATH");
    const char* home = ::getenv("HOME");
    ASSERT_NE(path, nullptr);
    ASSERT_NE(home, nullptr);
    // A copy, so the later comparison does not rest on memory owned by the environment.
    const std::string ourHome = home;
    // It has to be unset at the start, or the checks below could not tell a leaked entry from one
    // that was there before.
    ASSERT_EQ(::getenv("VTEST_ADDED"), nullptr);
    {
        // The three names cover the three cases: PATH is passed on, HOME is replaced and
        // VTEST_ADDED is new.
        Child child({"env", "env.txt", "PATH", "HOME", "VTEST_ADDED"}, vtest::childProgram(), nullptr,
                    {"HOME=/the/child's", "VTEST_ADDED=a;b c"});
        ASSERT_TRUE(child.started);
        EXPECT_EQ(child.exitCode(), 0u);
    }
    EXPECT_EQ(vtest::readFile("env.txt"),
              "PATH=" + std::string(path) + "\nHOME=/the/child's\nVTEST_ADDED=a;b c\n");
    EXPECT_EQ(::getenv("HOME"), ourHome);
    EXPECT_EQ(::getenv("VTEST_ADDED"), nullptr);
    {
        // A start without entries shows that those given before applied to that one child only.
        Child plain({"env", "plain.txt", "HOME", "VTEST_ADDED"});
        ASSERT_TRUE(plain.started);
        EXPECT_EQ(plain.exitCode(), 0u);
    }
    EXPECT_EQ(vtest::readFile("plain.txt"), "HOME=" + ourHome + "\nVTEST_ADDED unset\n");
}

TEST(Processes, TerminatedChildTakesTheGivenExitCode)
{
    Child child({"wait"});
    ASSERT_TRUE(child.started);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(child.info.hProcess, &code));
    // Asking a running process for its code succeeds and gives this value, so success alone does
    // not mean that it ended.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(TerminateProcess(child.info.hProcess, 0xFFFFFFFF));
    // A Linux exit status carries only eight bits, so a full 32-bit code has to be remembered on
    // the parent's side.
    EXPECT_EQ(child.exitCode(), 0xFFFFFFFFu);
    EXPECT_TRUE(TerminateProcess(child.info.hProcess, 3)); // already ended
    EXPECT_EQ(child.exitCode(), 0xFFFFFFFFu);
}

TEST(Processes, StandardOutputGoesToTheGivenFile)
{
    HANDLE out = CreateFileW(u"out.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    {
        Child child({"echo", "first", "second"}, vtest::childProgram(), out);
        ASSERT_TRUE(child.started);
        EXPECT_EQ(child.exitCode(), 0u);
    }
    CloseHandle(out);
    EXPECT_EQ(vtest::readFile("out.txt"), "first\nsecond\n");
}

TEST(Processes, ChildInheritsOnlyItsStandardStreams)
{
    // Held open across the start: if the descriptor leaked into the child, fds.txt would list a
    // number beyond 0, 1 and 2.
    HANDLE open = CreateFileW(u"held.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    Child child({"fds", "fds.txt"});
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.exitCode(), 0u);
    EXPECT_EQ(vtest::readFile("fds.txt"), "0\n1\n2\n");
    CloseHandle(open);
}

TEST(Processes, ProgramIsFoundByPathOnly)
{
    // A relative path is taken from the working directory, never from the search path.
    ASSERT_EQ(::symlink(vtest::childProgram().c_str(), "linked"), 0);
    {
        Child relative({"exit", "4"}, "linked");
        ASSERT_TRUE(relative.started);
        EXPECT_EQ(relative.exitCode(), 4u);
    }
    {
        // The test makes only "linked", so this starts only if the .exe ending is left off when
        // the file is looked up.
        Child exe({"exit", "5"}, "linked.exe");
        ASSERT_TRUE(exe.started);
        EXPECT_EQ(exe.exitCode(), 5u);
    }
    // A command of this name is normally on the search path, so looking there would start it and
    // fail the test.
    Child searched({}, "true");
    EXPECT_FALSE(searched.started);
    EXPECT_EQ(searched.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Processes, NonFileStandardHandleIsRefused)
{
    // A valid handle, but with no file behind it that could serve as standard output.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Child child({"exit", "0"}, vtest::childProgram(), event);
    EXPECT_FALSE(child.started);
    EXPECT_EQ(child.error, static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(event);
}

} // namespace
