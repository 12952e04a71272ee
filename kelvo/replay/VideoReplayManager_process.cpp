// Starting and ending the replay host. The host runs by its absolute path from an argument
// vector, never through a shell, in this process group, with our environment plus the link's
// port, and with no descriptor of ours but the three standard ones: the listening socket never
// lives on in it.

#include "kelvo/replay/VideoReplayManager.h"

#include "kelvo/replay/replayClock.h"
#include "platform/sys/files.h"
#include "platform/sys/kernel.h"
#include "platform/sys/modules.h"
#include "platform/sys/threads.h"

#include <cstdio>
#include <string>

namespace {

// The host may take this long to be reaped once it was ended.
constexpr DWORD kReapWait = 5000;

// The folder part of a path, with its separator; empty without one.
vcore::str folderOf(const vcore::str& path)
{
    int cut = -1;
    for (uint32_t i = 0; i < path.len(); ++i)
        if (path[i] == u'/' || path[i] == u'\\')
            cut = static_cast<int>(i);
    vcore::str folder(path);
    folder.remove(cut + 1, static_cast<int>(path.len()) - cut - 1);
    return folder;
}

vcore::str workingDirectory()
{
    char16_t path[4096] = {};
    const DWORD n = GetCurrentDirectoryW(4096, path);
    if (n == 0 || n >= 4096)
        return vcore::str();
    vcore::str folder(path);
    if (folder.len() && folder[folder.len() - 1] != u'/')
        folder += u"/";
    return folder;
}

} // namespace

// Right after construction a host of an earlier run gets half a second to connect.
bool VideoReplayManager::awaitsEarlierHost() const
{
    return !_connected.load() && replayClock::milliseconds() - _created <= 499;
}

bool VideoReplayManager::startProcess(const char16_t* option)
{
    while (awaitsEarlierHost())
        Sleep(100);
    // Such a host, connected and not started by this client, is kept as it is: a second one
    // would only be refused. A host this client started and that has ended is not one: the
    // connection still counted may be its own, whose close the link has not seen yet.
    if (_connected.load() && !_host.hProcess) {
        std::printf("videoreplay: a running host taken over\n");
        std::fflush(stdout);
        return true;
    }

    if (opened())
        close();
    openServer();
    _lastData = replayClock::milliseconds();
    _reachable = true;

    if (hostRuns())
        return true;
    forgetHost();
    vcore::str here = workingDirectory();
    if (here.len()) {
        here += u"Pellam";
        if (startHost(here, vcore::str(u"Pellam"), nullptr))
            return true;
    }
    vcore::str beside = ownFolder();
    beside += u"Pellam";
    const vcore::str given(option);
    return startHost(beside, beside, given.len() ? &given : nullptr);
}

void VideoReplayManager::stopProcess()
{
    send(vcore::str(u"done"));
    if (_host.hProcess) {
        TerminateProcess(_host.hProcess, 0xFFFFFFFF);
        WaitForSingleObject(_host.hProcess, kReapWait);
        forgetHost();
    }
    close();
    forgetConnection();
}

uint32_t VideoReplayManager::hostProcessId()
{
    return hostRuns() ? _host.dwProcessId : 0;
}

// A host that has ended is no host: the next start makes a new one.
bool VideoReplayManager::hostRuns()
{
    if (!_host.hProcess)
        return false;
    DWORD code = 0;
    return GetExitCodeProcess(_host.hProcess, &code) && code == STILL_ACTIVE;
}

void VideoReplayManager::forgetHost()
{
    if (_host.hProcess)
        CloseHandle(_host.hProcess);
    _host = PROCESS_INFORMATION{};
}

bool VideoReplayManager::startHost(const vcore::str& program, const vcore::str& name, const vcore::str* option)
{
    platform::ProcessStart start;
    start.program = program.getWCStr();
    start.arguments.push_back(name.getWCStr());
    if (option)
        start.arguments.push_back(option->getWCStr());
    vcore::str port;
    port.sprintf(u"PELLAM_LINK_PORT=%d", static_cast<int>(linkPort()));
    start.environment.push_back(port.getWCStr());
    PROCESS_INFORMATION info{};
    if (!platform::createProcess(start, &info))
        return false;
    _host = info;
    return true;
}

vcore::str VideoReplayManager::ownFolder() const
{
    if (_programFolder.len()) {
        vcore::str folder(_programFolder);
        if (folder[folder.len() - 1] != u'/')
            folder += u"/";
        return folder;
    }
    char16_t path[4096] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    if (n == 0 || n >= 4096)
        return vcore::str();
    return folderOf(vcore::str(path));
}
