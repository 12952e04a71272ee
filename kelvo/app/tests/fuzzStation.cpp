/*
 * Gives a fuzzer the main-thread side of a station and a listening peer for links that connect
 * outwards. Commands posted to the main window are run on the root object by the window procedure,
 * which first notes the closing lines among them. The waiting calls pump the event loop on the
 * calling thread, so the noted lines need no lock. A station must exist before anything is pumped,
 * since its constructor sets the root and the window.
 */
#include "kelvo/app/tests/fuzzStation.h"

#include "framework/win/app.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiMainThread.h"
#include "kelvo/app/uiObject.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/waitFor.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vtest {

namespace {

// A message of the code Y with a sub-code no station knows: it parses, and nothing acts on it.
constexpr const char* kClosing = "YZ closing ";

// A link that stays silent this long has lost its input: the fuzzer is told so by a crash.
constexpr std::chrono::milliseconds kInputDeadline{60000};

// The window procedure is static and has no object to ask, so the root is kept here; it must
// outlive the handling of posted commands.
uiObject* handOffRoot = nullptr;
// The closing lines the main thread was handed, on the main thread only.
std::set<std::string>& closings()
{
    // Never deleted, so no destructor takes it away while the process exits.
    static auto* seen = new std::set<std::string>;
    return *seen;
}

} // namespace

void fuzzFailure(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Runs the command at once on the caller's thread, past the message queue, with the arguments in
// the order target, index, text.
void offerSend(uiObject& root, const char16_t* target, const std::string& index, const std::string& text)
{
    const auto wide = [](const std::string& bytes) {
        vcore::str s;
        s.setStr(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return s;
    };
    uiCmd send{vcore::str(u"zav_message_send")};
    send.addArg(target);
    send.addArg(wide(index).getWCStr());
    send.addArg(wide(text).getWCStr());
    root.command(&send);
}

// Input 7 and peer 1 give "YZ closing 7 1". The whole line is compared, so the peer must send
// exactly this text.
std::string closingLine(uint64_t input, int peer)
{
    return kClosing + std::to_string(input) + " " + std::to_string(peer);
}

FuzzStation::FuzzStation(uiObject* root)
{
    handOffRoot = root;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.lpszClassName = u"kelvo.fuzz.links";
    if (!RegisterClassExW(&wc))
        fuzzFailure("no window class");
    _window = CreateWindowExW(0, u"kelvo.fuzz.links", u"Kelvo", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                              nullptr);
    if (!_window)
        fuzzFailure("no main window");
    uiSetMainWindow(_window);
}

LRESULT FuzzStation::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_USER + uiPostedCommand && message != WM_USER + uiPostedLoggedCommand)
        return DefWindowProcW(window, message, wParam, lParam);
    // What the links hand over is noted before it runs, whether its line parses or not.
    if (auto* cmd = reinterpret_cast<uiCmd*>(lParam); cmd && cmd->is(u"zav_message_raw")) {
        const vcore::str& line = cmd->arg(2);
        // The 8-bit form is made on demand: a copy, so the command stays as it came.
        vcore::str copy(line);
        const std::string text = copy.len() ? std::string(copy.getStr()) : std::string();
        if (text.rfind(kClosing, 0) == 0)
            closings().insert(text);
    }
    // The command is not touched after this call; all that is needed from it was copied above.
    uiRunPosted(handOffRoot, message - WM_USER, wParam, lParam);
    return 0;
}

// Waits for one closing line from each peer, 0 to peers - 1, in whatever order they come. A peer
// that sends its line last thereby shows that its input got through. On a timeout each peer's
// state is printed.
bool FuzzStation::pumpUntilClosed(uint64_t input, int peers)
{
    const bool closed = vtest::waitFor(
        [&] {
            for (int p = 0; p < peers; ++p)
                if (!closings().count(closingLine(input, p)))
                    return false;
            return true;
        },
        kInputDeadline, [] { vwin::processEvents(2); });
    if (!closed) {
        for (int p = 0; p < peers; ++p)
            std::fprintf(stderr, "%s: %s\n", closingLine(input, p).c_str(),
                         closings().count(closingLine(input, p)) ? "came" : "missing");
    }
    // Cleared after a timeout too. A line that comes late carries its own input number and cannot
    // stand for a later input.
    closings().clear();
    return closed;
}

bool FuzzStation::pumpUntil(const std::function<bool()>& condition)
{
    return vtest::waitFor(condition, kInputDeadline, [] { vwin::processEvents(2); });
}

void FuzzStation::pump()
{
    vwin::processEvents(0);
}

std::unique_ptr<LoopbackPeer> FuzzStation::connect(const std::string& from, uint16_t port)
{
    std::unique_ptr<LoopbackPeer> connected;
    // Each round tries a fresh socket and drops a failed one, while the main thread keeps running
    // between the tries. The result is null when the deadline passes.
    pumpUntil([&] {
        auto peer = std::make_unique<LoopbackPeer>(LoopbackPeer::tcpClient(from, port));
        if (peer->valid())
            connected = std::move(peer);
        return connected != nullptr;
    });
    return connected;
}

FuzzListener::FuzzListener()
{
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The port stays 0, so the system picks a free one; getsockname reads it back after the bind.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(_listener, 4) != 0 || ::getsockname(_listener, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        fuzzFailure("no listener");
    _port = ntohs(a.sin_port);
}

FuzzListener::~FuzzListener()
{
    if (_connection >= 0)
        ::close(_connection);
    ::close(_listener);
}

bool FuzzListener::connection(const std::function<void()>& pump)
{
    // A connection the link closed is let go, and the next one taken.
    if (_connection >= 0) {
        pollfd p{_connection, POLLIN, 0};
        char byte;
        // Peeking leaves the byte in the socket. A result of 0 means the other end closed; unread
        // data gives 1 and keeps the connection.
        if (::poll(&p, 1, 0) == 1 && ::recv(_connection, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
            ::close(_connection);
            _connection = -1;
        }
    }
    if (_connection >= 0)
        return true;
    return vtest::waitFor(
        [&] {
            // Gives -1 while no link waits, as the listener does not block, so the pump runs
            // between the tries.
            _connection = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            return _connection >= 0;
        },
        kInputDeadline, pump);
}

bool FuzzListener::send(const std::string& bytes, const std::function<void()>& pump)
{
    if (!connection(pump))
        return false;
    // Counts what the socket has accepted: if 60000 of 100000 bytes go at first, the next round
    // sends from byte 60000.
    size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL a closed link would end the process by SIGPIPE instead of giving an
        // error.
        const ssize_t n = ::send(_connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        // The link's thread waits for the main thread: it runs while the socket is full.
        drain();
        pump();
        pollfd p{_connection, POLLOUT, 0};
        ::poll(&p, 1, 5);
    }
    return true;
}

// Throws away what the link has sent. Left unread, it could fill the link's sending side, and both
// ends would wait for each other.
void FuzzListener::drain()
{
    if (_connection < 0)
        return;
    char buffer[65536];
    while (::recv(_connection, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

} // namespace vtest
