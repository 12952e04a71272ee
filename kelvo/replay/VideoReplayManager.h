#pragma once

#include "framework/core/netPort.h"
#include "framework/core/semaphore.h"
#include "framework/core/str.h"
#include "kelvo/replay/replayMessages.h"
#include "platform/sys/processes.h"
#include "replay/hostlink/hostLinkReader.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

// The scoring client's end of the replay host link: the server port the replay host Pellam
// connects to, the start and the end of that process, the lines the client sends it, the window
// state and the message list a freshly connected host must receive, and the watchdog that notes
// a host gone silent.
//
// The link listens on 127.0.0.1 only: its one peer is the host this client starts on this
// machine. The host learns the port from its environment (PELLAM_LINK_PORT), which the client
// sets for that child alone. It serves one host at a time: a further connection while one is
// connected is closed at once, and noted on standard output.
//
// Signals, emitted on the thread that saw the event (the port's, or the main thread for the
// watchdog): "info" with a `const vcore::str*` ("connected", "disconnected!", "data",
// "unreachable!"), and "command" with a `const vcore::str*`, each line the host sends.
//
// The senders, the list operations, the process operations and the watchdog are for the main
// thread; the list changes only there. Every line goes out in one write, and the port lets one
// writer at a time at a connection, so lines of the main thread and of the port's thread never
// interleave. The semaphore (the list lock) guards the state that the port's thread copies when
// a host connects.
//
// Files: VideoReplayManager.cpp (the port, the lines sent, the watchdog),
// VideoReplayManager_process.cpp (starting and ending the host).
class VideoReplayManager : public vnet::netPort, public vcore::semaphore {
public:
    // The link's own port.
    static constexpr uint16_t defaultPort = 1101;
    // The watchdog's patience: a host that sent nothing for longer is reported once.
    static constexpr uint64_t silenceMs = 2000;

    // Opens the server at once on `port` of 127.0.0.1 (0: the system chooses, once; every
    // reopening binds that port again). The host's program is looked for in the working
    // directory, then in `programFolder` (null: the folder of the running program).
    explicit VideoReplayManager(uint16_t port = defaultPort, const char16_t* programFolder = nullptr);
    // Opens nothing until listenOn() names the port: for an owner that learns it later.
    struct deferred {};
    explicit VideoReplayManager(deferred, const char16_t* programFolder = nullptr);
    // Closes the port; a host still running is left to run (it keeps trying to connect).
    ~VideoReplayManager() override;

    // Reopens the server and starts the host when none runs: first "Pellam" of the working
    // directory, with no argument; when that cannot start, "Pellam" of the program folder, with
    // `option` as its one argument when given. A host that survived an earlier run of the client
    // and connected in the first half second is taken over as it is; a start within that half
    // second waits for the rest of it. True when a host runs.
    bool startProcess(const char16_t* option);
    // True while a start would still wait for a host of an earlier run: none has connected and
    // half a second of the replay clock has not passed since construction. A caller that must not
    // wait (the layout's start, before the window shows) starts once this is false.
    bool awaitsEarlierHost() const;
    // Sends "done", ends the host at once (exit code 0xFFFFFFFF) and closes the port.
    void stopProcess();
    // True while the host talks; a host silent for more than two seconds is reported once as
    // "unreachable!", its next line as "data".
    bool watchdog();

    void windowGeometry(int x, int y, int w, int h);
    void windowShow(bool b);
    void windowFocus(bool b);
    void windowParent(HWND window);

    // The message band of the host, the newest first: each change is sent at once.
    void addMessage(const vcore::str& text);
    void removeMessage(const char16_t* text);
    void keepAuthorized();
    void clearMessages();
    void sendMessages();
    // Main thread only.
    const replayMessages& messages() const { return _messages; }

    void record(const vcore::str& file);
    void stopRecord();
    void live();
    void play(double from, double to);
    void pause();
    void speed(double v);
    void step(double seconds);
    void seek(double t);
    void control(bool b);
    void offset(double t);
    void start(double t);
    // The text and a line feed, in one write to every connected host; true when the port took all
    // of it (it goes out in order as the host takes it).
    bool send(const vcore::str& text);

    // Opens the server on `port` (0: the system chooses, once), or moves it there, unless it
    // listens on the port it was asked for already. A layout object learns its attributes after
    // it was made.
    void listenOn(uint16_t port);
    // The port the server listens on; the one asked for until it is bound.
    uint16_t linkPort() const { return _linkPort.load(); }
    bool hostConnected() const { return _connected.load(); }
    // The started host that runs; 0 when there is none.
    uint32_t hostProcessId();

    bool vOpen(vcore::ioport& port) override;
    bool vClose(vcore::ioport& port) override;
    bool vData(vcore::ioport& port) override;

private:
    // VideoReplayManager.cpp
    void openServer();
    // No host is connected any more: the server closed, and its connections with it.
    void forgetConnection();
    void onLine(const vcore::str& line);
    void markData();
    bool sendTo(vcore::ioport& port, const vcore::str& text);
    // The list lock for a change or a copy: every holder only changes or copies, so the wait is
    // short.
    void lockList();

    // VideoReplayManager_process.cpp
    bool hostRuns();
    void forgetHost();
    // `program` by its absolute path, `name` its argument 0, `option` (borrowed; null for none)
    // its one argument after that.
    bool startHost(const vcore::str& program, const vcore::str& name, const vcore::str* option);
    vcore::str ownFolder() const;

    PROCESS_INFORMATION _host{};
    vcore::str _programFolder;
    std::atomic<uint16_t> _linkPort;
    // Main thread only: the port given to the constructor or to listenOn, none before either.
    std::optional<uint16_t> _askedPort;
    // Under the list lock: what a connecting host receives.
    int _x = 0;
    int _y = 0;
    int _width = 0;
    int _height = 0;
    int _show = 0;
    int _control = 0;
    replayMessages _messages;

    std::atomic<uint64_t> _lastData{0};
    std::atomic<bool> _reachable{true};
    // The replay clock at construction: the first start waits for a host of an earlier run until
    // then + half a second.
    uint64_t _created = 0;
    std::atomic<bool> _connected{false};
    // The host's connection (a client port of the server, which owns it); null while none.
    // Guarded by _hostLock: connections open on the server's thread and end on their own.
    std::mutex _hostLock;
    vcore::ioport* _hostPort = nullptr;
    vcore::str _recordFile;
    // The port's thread only.
    hostLinkReader _reader;
};
