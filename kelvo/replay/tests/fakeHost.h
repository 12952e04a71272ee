#pragma once

// The test as the replay host: a connection to the client's host link on loopback that keeps the
// lines it receives and sends lines of its own; and a listener of the link's two signals.

#include "framework/core/str.h"
#include "framework/core/vObject.h"
#include "kelvo/replay/VideoReplayManager.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/waitFor.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vtest {

class FakeHost {
public:
    explicit FakeHost(uint16_t port) : _peer(LoopbackPeer::tcpClient("127.0.0.1", port)) {}

    bool connected() const { return _peer.valid(); }
    bool send(const std::string& line) { return _peer.send(line + "\n"); }
    bool sendBytes(const std::string& bytes) { return _peer.send(bytes); }

    // Every whole line received so far, without its line feed.
    std::vector<std::string> lines()
    {
        _bytes += _peer.receiveNow();
        std::vector<std::string> out;
        size_t from = 0;
        for (size_t end = _bytes.find('\n'); end != std::string::npos; end = _bytes.find('\n', from)) {
            out.push_back(_bytes.substr(from, end - from));
            from = end + 1;
        }
        return out;
    }
    // Waits until `n` lines have come, or more; false at the deadline.
    bool waitLines(size_t n, std::chrono::milliseconds deadline = kDefaultDeadline)
    {
        return waitFor([&] { return lines().size() >= n; }, deadline);
    }
    // The lines after the first `skip`.
    std::vector<std::string> linesAfter(size_t skip)
    {
        std::vector<std::string> all = lines();
        return skip < all.size() ? std::vector<std::string>(all.begin() + static_cast<long>(skip), all.end())
                                 : std::vector<std::string>{};
    }
    // Waits for the next line after `skip` and answers it; empty at the deadline.
    std::string lineAfter(size_t skip)
    {
        waitLines(skip + 1);
        const std::vector<std::string> rest = linesAfter(skip);
        return rest.empty() ? std::string() : rest.front();
    }
    // The link closed from the client's side.
    bool waitClosed()
    {
        return waitFor([&] {
            _bytes += _peer.receiveNow();
            return _peer.peerClosed();
        });
    }

private:
    LoopbackPeer _peer;
    std::string _bytes;
};

// What the manager told through its signals "info" and "command", in order, from any thread, and
// whether it counted a host connected as each "info" was heard.
class LinkEvents : public vcore::vObject {
public:
    explicit LinkEvents(VideoReplayManager& manager) : _manager(manager)
    {
        manager.connect(u"info", this, this, &LinkEvents::onInfo);
        manager.connect(u"command", this, this, &LinkEvents::onCommand);
    }
    ~LinkEvents() override { closeSlots(); }

    std::vector<std::string> infos()
    {
        std::vector<std::string> out;
        for (const auto& [text, connected] : infosWithLinkState())
            out.push_back(text);
        return out;
    }
    std::vector<std::string> commands()
    {
        std::lock_guard<std::mutex> guard(_lock);
        return _commands;
    }
    std::vector<std::pair<std::string, bool>> infosWithLinkState()
    {
        std::lock_guard<std::mutex> guard(_lock);
        return _infos;
    }
    size_t countInfo(const std::string& text)
    {
        size_t n = 0;
        for (const std::string& i : infos())
            n += i == text;
        return n;
    }

    void onInfo(const vcore::str* text)
    {
        const bool connected = _manager.hostConnected();
        std::lock_guard<std::mutex> guard(_lock);
        _infos.emplace_back(narrow(text), connected);
    }
    void onCommand(const vcore::str* line)
    {
        std::lock_guard<std::mutex> guard(_lock);
        _commands.push_back(narrow(line));
    }

private:
    static std::string narrow(const vcore::str* text)
    {
        std::string out;
        for (uint32_t i = 0; text && i < text->len(); ++i)
            out += static_cast<char>((*text)[i]);
        return out;
    }

    VideoReplayManager& _manager;
    std::mutex _lock;
    std::vector<std::pair<std::string, bool>> _infos; // with whether a host was counted then
    std::vector<std::string> _commands;
};

} // namespace vtest
