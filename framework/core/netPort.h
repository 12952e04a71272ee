#pragma once

#include "framework/core/export.h"
#include "framework/core/ioport.h"
#include "framework/core/str.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vnet {

namespace internal {
class netSocket;
class sendQueue;
struct serviceRun;
} // namespace internal

// The framework's TCP and UDP port. Every network channel of the system runs through it. A port
// owns one service thread that waits for socket events and reports them (see vcore::ioport);
// a server gives every accepted connection a port of its own with its own thread. The port adds
// no framing: users read what is there in their vData hook or "onData" slot, remain() first and
// then read() of that many bytes (on a datagram port exactly one datagram).
//
// The life of a server's clients, one rule for all their users: a client port stays valid for
// its user until the close report about it has returned, and nothing deletes it before that nor
// before its service thread has ended. A client is shared by whoever still refers to it: its
// server while it is listed, its own service thread while that runs, a report while it is told,
// and any user that holds it (keep(), client()). It is deleted when the last of them lets it go,
// on that one's thread, its own thread included. A user that only knows the client from its
// reports drops its pointer in the client's "onClose" (or in its own close, having taken its
// handlers off first); a user that refers to it from elsewhere holds it with keep().
//
// Addresses are IPv4 values in host order (the first byte of the dotted form is the highest).
//
// Events follow the rules of event-selected sockets: after a data report no further one comes
// until somebody has read from the port; a connection attempt ends in an open report or, after
// a refusal, a new attempt on a fresh socket, at most one attempt every 100 ms; a peer's close
// is reported once. Every open is reported on the service thread, never while an open or close
// holds the port's turn, so a handler may open or close any port, its own included.
//
// No write waits for a peer. Every TCP connection of an asynchronous port has a send queue of its
// own: a write takes the whole block or nothing, sends at once what the socket takes, and leaves
// the rest to the connection's own sending thread, in order; it answers true with every byte
// counted as soon as the block is taken. A peer that takes nothing for 5 s while bytes wait for
// it, or that lets more than 4 MiB pile up before a further write, is taken as gone: its
// connection is reset and reported closed as if the peer had closed it, and a client that
// reconnects connects again. close() first hands the socket what was written before it, for as
// long as the peer keeps taking it (at most 200 ms without progress). A port without a service
// thread (async cleared) writes on the caller's thread, waiting at most 5 s for a peer that takes
// nothing.
//
// A client port whose peer closed leaves its server's list; a client closed by its user stays
// listed, unconnected, until the server closes. A connection whose descriptors or wake-up counter
// cannot be made is refused and closed at once, with one line in the log.
//
// A server holds a bounded number of connections (clientLimit). Its users tell it which peers
// have said who they are (setIdentified); a further connection when the server is full makes
// room by letting go of a connection that has not, and a server whose peers always say it at once
// lets go of one that stays silent (identifyWithin). A connection let go is reset and reported
// closed as if the peer had closed it. What a server writes to all its clients goes to each
// client's socket at once, as far as the socket takes it without waiting; only the rest waits in
// that connection's queue for its own thread.
//
// Any thread may open, close and write a port at any time. Opens and closes made on other threads
// than the service thread take turns. A close asks the service thread to stop, which it sees at
// its next wake-up (every wait of the loop wakes at the request), and waits a short while for its
// end; a thread still busy in a handler after that is let go with a line in the log and ends by
// itself once the handler returns. A run that was let go never changes the port's state nor
// reports for a later run: whatever it does after a handler is checked against its own run.
class V_EXPORT netPort : public vcore::ioport, public std::enable_shared_from_this<netPort> {
public:
    // The bits of conntype().
    static constexpr uint32_t connClient = 1;
    static constexpr uint32_t connServer = 2;
    static constexpr uint32_t connReconnect = 4;
    static constexpr uint32_t connKeep = 8;     // the socket stays after the peer closed
    static constexpr uint32_t connMulticast = 16;
    static constexpr uint32_t connDatagram = 32;
    static constexpr uint32_t connOption = 64;  // the fifth argument of open(); nothing depends on it

    static constexpr uint32_t stream = 1;   // porttype
    static constexpr uint32_t dgram = 2;
    static constexpr uint32_t tcp = 6;      // protocol
    static constexpr uint32_t udp = 17;

    // Conntype 32 makes a datagram port (type 2, UDP) whatever the other arguments say.
    netPort(const char16_t* name = nullptr, uint32_t port = 80, uint32_t conntype = 5,
            uint32_t porttype = 1, uint32_t protocol = 6);
    netPort(const netPort&) = delete;
    netPort& operator=(const netPort&) = delete;
    ~netPort() override;

    // Opening. A port number above 65535 is refused; port 0 lets the system choose (read it
    // back with port()). `address` may end in ":port" (up to four characters). With a null
    // address the stored one is opened again.
    bool open(const char16_t* address = nullptr) override;
    virtual bool open(int ip, bool udp, bool server, int port, bool fifth);
    virtual bool open(const char16_t* address, bool udp, bool server, int port, bool fifth, bool reconnect);
    void close() override;
    bool opened() override;
    virtual bool connected();

    // Reading.
    uint64_t remain() override;
    bool read(void* data, uint32_t n, uint32_t* done) override;
    bool unicode() override { return false; }
    bool truncate() override { return false; }
    void nextDatagram();
    // Whether the service thread also waits for incoming data; set before open().
    void enableAsyncData(bool on) { _asyncData = on; }
    uint32_t oppIP() const { return _lastSender; }
    bool udpLoopback() const { return _udpLoopback; }

    // Writing, on the caller's thread.
    bool write(const void* data, uint32_t n, uint32_t* done) override;
    // A server writes to every client whose address is not in `exclude` (ended by 0).
    bool write(const void* data, uint32_t n, uint32_t* done, const uint32_t* exclude);
    virtual bool writeTo(const char16_t* host, const void* data, uint32_t n, uint32_t* done);
    virtual bool writeTo(int ip, const void* data, uint32_t n, uint32_t* done);
    // The text's 8-bit form, one byte a character.
    bool writeTo(const char16_t* host, const vcore::str& text);
    bool writeTo(int ip, const vcore::str& text);

    // The port object for an accepted connection, made with new; server classes make clients of
    // their own. The server shares what this returns (see above).
    virtual netPort* createClient(const char16_t* name, uint32_t port, uint32_t conntype,
                                  uint32_t porttype, uint32_t protocol);

    // Clients and fields. A held client stays valid as long as it is held. Empty past the end.
    std::shared_ptr<netPort> client(uint32_t i);
    uint32_t clientCount();
    // A hold on this port that keeps it valid past its close and its server's end: for a user that
    // refers to a server's client outside its reports. Empty for a port its user owns.
    std::shared_ptr<netPort> keep() { return weak_from_this().lock(); }
    // Whether a client other than `except` is connected, asked while the list holds them all: a
    // client another thread closes meanwhile is never reached after it is gone.
    bool anyClientConnected(const netPort* except = nullptr);
    // The most connections a server holds at once (64 unless set), and how long an accepted
    // connection may stay without saying who it is (0, unless set: as long as it likes), in
    // milliseconds; both set before open().
    std::atomic<uint32_t>& clientLimit() { return _clientLimit; }
    std::atomic<uint32_t>& identifyWithin() { return _identifyWithin; }
    // An accepted connection's user knows its peer now: the connection is never let go to make
    // room, nor for its silence.
    void setIdentified() { _identified = true; }
    bool identified() const { return _identified; }
    uint32_t ip() const { return _ip; }
    uint32_t opponentIP() const { return _opponentIP; }
    uint32_t portOpponent() const { return _portOpponent; }
    std::atomic<uint32_t>& conntype() { return _conntype; }
    std::atomic<uint32_t>& porttype() { return _porttype; }
    std::atomic<uint32_t>& protocol() { return _protocol; }
    // The address a server binds (0: every interface), set before open().
    std::atomic<uint32_t>& bindAddress() { return _bindAddress; }
    // Where broadcasts of a datagram port go (255.255.255.255 unless set), set before writing.
    std::atomic<uint32_t>& broadcastAddress() { return _broadcastAddress; }
    // TCP keep-alive on the port's stream connections, so that a peer gone without a close (power
    // cut, cable pulled) is found within 15 s and reported closed as if it had closed; set before
    // open(). A server's accepted connections take it from the server. Nothing on the wire
    // changes for a peer that is there.
    std::atomic<bool>& keepAlive() { return _keepAlive; }
    // The source address of the datagrams it sends (0: the system chooses), set before writing.
    // It must be an address of this machine; the port still receives on every address.
    std::atomic<uint32_t>& sourceAddress() { return _sourceAddress; }

    // Addresses (netPort_addresses.cpp).
    // A name that starts with a letter is looked up, anything else read as a dotted address;
    // 0, 255.255.255.255, an empty text and anything that cannot be resolved give 127.0.0.1.
    static uint32_t url2ip(const vcore::str& address);
    // "%d.%d.%d.%d" from the highest byte; empty for 0.
    static void ip2str(uint32_t ip, vcore::str& text);
    // The name registered for the address; else its dotted text and false.
    static bool ip2url(uint32_t ip, vcore::str& text);
    // "local" when the name cannot be read.
    static void hostName(vcore::str& text);
    static uint32_t hostIP();
    static int getNearness(int a, int b);
    // This machine's own addresses, asked through the port's socket: a port without a socket
    // sees none.
    int getHostName(vcore::str* text, int index);
    // Appends "%08x " of every own address; false when there is none.
    bool getHostNames(vcore::str& text);
    bool isLoopback(int ip);
    // A dotted text, a name, or a plain number (decimal, or hexadecimal after "0x").
    bool isLoopback(const vcore::str& address);
    int getNearestHost(int ip);

    // Socket options (netPort_options.cpp): true when the option was set.
    bool setBufferSize(uint32_t n);
    // Points the port's writes at the broadcast address, then switches the permission.
    bool setBroadcast(bool on);
    // Refused while the service thread waits on the socket, which must not block.
    bool setBlocking(bool on);
    bool setNoDelay(bool on);
    bool setTTL(uint32_t n);
    // A raw port (protocol 0) receives every IPv4 packet that reaches the interface holding its
    // address, headers included, one packet a datagram; it sends nothing. Opening one needs the
    // right to receive raw packets. sniff(true) adds the packets addressed to other machines of
    // the interface's link (promiscuous receive, for this port only), sniff(false) ends that.
    // False on any other port, or when the calling thread lacks the right.
    bool sniff(bool on);

    // The current time from an RFC 868 time service (TCP port 37): `host`, else the built-in
    // servers. In 100-ns ticks since 1601-01-01 UTC; false (ticks unchanged) when none answered.
    static bool timeServer(uint64_t& ticks, const char16_t* host);

    // For the service thread: the listener (source "netPort"), then the signal.
    void onOpen(vcore::ioport& port);
    void onClose(vcore::ioport& port);
    void onData(vcore::ioport& port);
    void onTimeOut(vcore::ioport& port);

protected:
    void run() override;
    // Wakes the service thread of the run asked to stop (its context is that run's waker).
    void stopAsked(void* context) override;
    // True when a socket call answered 0 or would only have had to wait.
    static bool _noerr(int result);

private:
    using socketPtr = std::shared_ptr<internal::netSocket>;
    using queuePtr = std::shared_ptr<internal::sendQueue>;
    using runPtr = std::shared_ptr<internal::serviceRun>;
    using clock = std::chrono::steady_clock;

    // A close to tell once the port's turn is released; `held` keeps a shared port meanwhile.
    struct closeReport {
        netPort* port;
        std::shared_ptr<netPort> held;
    };
    // No handler runs while a port's turn (_controlLock) is held: a handler may open or close any
    // port, this one included.
    using closeReports = std::vector<closeReport>;

    // Opening and closing under _controlLock.
    bool _openLocked(const char16_t* address);
    // Closes the port within `until`: the service thread's end and the flush of what was written.
    void _closeLocked(clock::time_point until, closeReports& reports);
    // Tells the closes.
    static void _report(const closeReports& reports);
    // A close made by a handler on the service thread: only its own run ends.
    void _closeFromOwnThread();
    // Starts the service thread of `run`; a server's client is held by its thread until it ends.
    void _startService(const runPtr& run);
    // A run whose waker works, or none (said in the log).
    static runPtr _newRun();
    // The calling service thread's own run.
    internal::serviceRun& _ownRun() const;
    // Wakes the service thread running now, if any.
    void _wakeService();
    // The calling service thread's run was asked to stop (on other threads: the current run's).
    bool _stopping() const { return stopRequested(); }
    // Whether the calling thread may change the port's state: any thread but a service thread
    // whose run is no longer the port's current one. With _socketLock held.
    bool _mayChangeLocked() const;

    socketPtr _sock();
    // The port's socket, unless the calling service thread's run is no longer current; false then.
    bool _currentSocket(socketPtr& s);
    // Installs `s` as the port's socket; false when the calling run may no longer change the port.
    bool _setSocket(socketPtr s);
    // The connection on `s` is up: from now on its writes go through a send queue of its own.
    // False when the calling run may no longer change the port, or the queue cannot work.
    bool _connectionUp(const socketPtr& s);
    queuePtr _queue();
    // The send queue of `s`, taken from the port while `s` is still its socket.
    queuePtr _takeQueueOf(const socketPtr& s);
    bool _createSocket(internal::serviceRun& run);
    bool _freshSocket(internal::serviceRun& run);
    bool _bindOrConnect(const socketPtr& s, internal::serviceRun& run);
    bool _bind(internal::netSocket& s, uint32_t ip, uint32_t port);
    // Closes the socket and the clients, flushing what was written before at most until `until`
    // (without it, the bound of a close from now). The closes are told at once, or added to
    // `reports` to be told later.
    void _closeSocket(clock::time_point until = clock::time_point::max(), closeReports* reports = nullptr);
    // Protocol 0 makes a raw port, which receives packets one at a time as a datagram port does.
    bool _isRaw() const { return _protocol == 0; }
    bool _isStream() const { return _porttype == stream && !_isRaw(); }
    bool _isDatagram() const { return _porttype == dgram || _isRaw(); }
    // Keep-alive on a stream socket of this port, when the port asks for it.
    void _applyKeepAlive(internal::netSocket& s) const;

    // Service loop parts (netPort_service.cpp).
    void _serve();
    bool _servePass(const socketPtr& s, internal::serviceRun& run);
    void _pause(uint32_t ms);
    void _waitForNextAttempt(internal::serviceRun& run);
    void _reportOpen();
    void _connectEvent(const socketPtr& s, internal::serviceRun& run);
    void _closeEvent(const socketPtr& s, internal::serviceRun& run);
    void _readEvent(internal::serviceRun& run);
    void _acceptEvent(const socketPtr& s);
    void _reportData();
    void _rearmRead();
    // The port whose service loop runs on the calling thread; null on any other thread.
    static netPort*& _servingPort();

    // Clients (netPort_clients.cpp).
    using clientPtr = std::shared_ptr<netPort>;
    // Closes the clients, all of them within `until` together.
    void _closeClients(clock::time_point until, closeReports* reports);
    // A client whose peer closed leaves its server's list.
    void _leaveServer();
    // Waits for the threads of clients let go by a close, which may still call the server's hooks.
    void _awaitLingering();
    // Room for one more connection: false when every connection has said who it is.
    bool _makeRoom();
    // Resets the connection; its service thread reports it closed as the peer's close.
    void _letGo(const char* why);
    // The moment an accepted connection that has not said who it is is let go; 0 for none.
    uint64_t _identifyDeadline() const;
    // The server whose hooks hear this client, if still listed.
    netPort* _owner();

    // Datagrams and the held datagram (netPort.cpp).
    uint64_t _remainLocked();
    void _dropHeld();
    void _recordSender(uint32_t ip);
    uint32_t _datagramTarget(const vcore::str& text) const;
    bool _sendDatagrams(uint32_t ip, const void* data, uint32_t n, uint32_t* done);
    bool _writeStream(const void* data, uint32_t n, uint32_t* done);
    // A server's write to this client: to its socket as far as it takes it now, the rest queued.
    bool _writeQueued(const void* data, uint32_t n, uint32_t* done);
    std::optional<std::vector<uint32_t>> _ownAddresses();

    // Opens and closes made on other threads than the service thread, one at a time.
    std::mutex _controlLock;
    // Guards _socket, _sendQueue and _service; a service thread changes the port's state only
    // under it, after _mayChangeLocked().
    std::mutex _socketLock;
    socketPtr _socket;
    queuePtr _sendQueue; // the connected socket's, while an asynchronous stream port has one
    // The run of the service thread started last: each run has its own waker and state, so that
    // neither a wake-up nor a change meant for one run goes to another (a thread let go still
    // running beside a new one). Reset as soon as a close has let its thread end or go.
    runPtr _service;
    std::atomic<uint32_t> _ip{0};
    std::atomic<uint32_t> _opponentIP{0};
    std::atomic<uint32_t> _portOpponent{0};
    std::atomic<bool> _connected{false};
    std::atomic<uint32_t> _lastSender{0};
    std::atomic<bool> _udpLoopback{false};
    bool _asyncData = true;
    // The port's settings: set before an open, read by writers on any thread meanwhile.
    std::atomic<uint32_t> _conntype;
    std::atomic<uint32_t> _porttype;
    std::atomic<uint32_t> _protocol;
    std::atomic<uint32_t> _bindAddress{0};
    std::atomic<uint32_t> _broadcastAddress{0xFFFFFFFF};
    std::atomic<uint32_t> _sourceAddress{0};
    std::atomic<bool> _keepAlive{false};

    std::mutex _readLock; // guards the held datagram; taken before _socketLock
    std::vector<uint8_t> _held;
    size_t _heldOffset = 0;
    bool _hasHeld = false;

    std::mutex _writeLock; // one writer at a time, but for a send queue, which orders its own
    std::mutex _addressLock; // guards the opponent text while it changes; taken after _socketLock

    std::mutex _clientsLock; // guards the two lists
    std::vector<clientPtr> _clients;
    // Clients whose threads a close let go: the server's hooks may still hear them.
    std::vector<std::weak_ptr<netPort>> _lingering;
    std::atomic<uint32_t> _clientLimit{64};
    std::atomic<uint32_t> _identifyWithin{0};
    // An accepted connection's own: when it came, whether its peer said who it is, and whether it
    // is being let go.
    uint64_t _acceptedAt = 0;
    std::atomic<bool> _identified{false};
    std::atomic<bool> _lettingGo{false};
    // The server of an accepted connection while it is listed. A client leaves its server, or the
    // server lets go of it, under the client's _serverLock: neither reaches the other after that.
    std::mutex _serverLock;
    netPort* _server = nullptr;
};

} // namespace vnet
