/*
 * Queues what a connection cannot send at once and sends it from a thread started on demand. put()
 * tries the socket first when it may and otherwise appends a block, _run() drains the blocks
 * through _sendLocked(), and finish() stops that thread and drains the rest on the caller's. _lock
 * guards the blocks, the counts and the state, and is released during waits. Once the state leaves
 * open it does not return there, which ends both further writes and the thread.
 */
#include "framework/core/internal/sendQueue.h"

#include "platform/sys/debugLog.h"

#include <algorithm>

namespace vnet::internal {

sendQueue::sendQueue(std::shared_ptr<netSocket> socket, uint32_t peer, uint32_t peerPort)
    : _socket(std::move(socket)), _peer(peer), _peerPort(peerPort)
{
}

sendQueue::~sendQueue()
{
    // Zero idle still offers the socket once what waits. The join inside matters too: destroying a
    // joinable std::thread ends the process.
    finish(std::chrono::milliseconds(0));
}

size_t sendQueue::waiting()
{
    std::lock_guard<std::mutex> guard(_lock);
    return _bytes;
}

bool sendQueue::put(const void* data, uint32_t n, uint32_t* done, sendNow now)
{
    if (done)
        *done = 0;
    std::unique_lock<std::mutex> guard(_lock);
    if (_state != state::open)
        return false;
    if (_bytes > kBound) {
        _goneLocked("let too much wait");
        return false;
    }
    const clock::time_point written = clock::now();
    if (!_blocks.empty() && written - _blocks.front().written > kLag) {
        _goneLocked("lags more than 5 s behind");
        return false;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t sent = 0;
    // With blocks waiting, a direct send would put these bytes ahead of older ones.
    if (_blocks.empty() && now == sendNow::yes) {
        // Nothing waits: straight to the socket, on the writer's thread.
        while (sent < n) {
            const int64_t r = _socket->sendNow(p + sent, n - sent);
            if (r < 0) {
                // The connection failed; the service thread hears of it from the socket.
                _state = state::gone;
                if (done)
                    *done = sent;
                return false;
            }
            if (r == 0)
                break;
            sent += static_cast<uint32_t>(r);
        }
        if (sent == n) {
            if (done)
                *done = n;
            return true;
        }
    }
    // The peer's time to take something counts from the first byte that waits.
    if (_blocks.empty())
        _lastProgress = written;
    // Only the unsent tail is copied: of 1000 bytes with 300 taken, a block of 700 waits.
    _blocks.push_back(block{std::vector<uint8_t>(p + sent, p + n), written});
    _bytes += n - sent;
    if (!_sender.joinable()) {
        try {
            _sender = std::thread([this] { _run(); });
        } catch (const std::system_error&) {
            _goneLocked("has no thread to send");
            return false;
        }
    } else {
        // An idle sender sleeps on _work; one waiting for room needs no signal, as it finds the
        // new block on its next pass.
        _work.notify_one();
    }
    if (done)
        *done = n;
    return true;
}

void sendQueue::_run()
{
    std::unique_lock<std::mutex> guard(_lock);
    while (_state == state::open) {
        if (_blocks.empty()) {
            _work.wait(guard);
            continue;
        }
        if (!_sendLocked()) {
            _state = state::gone;
            _blocks.clear();
            _bytes = 0;
            break;
        }
        if (_blocks.empty())
            continue;
        const clock::time_point stalled = _lastProgress + kStall;
        const clock::time_point lagging = _blocks.front().written + kLag;
        const clock::time_point now = clock::now();
        if (now >= stalled) {
            _goneLocked("took nothing for 5 s");
            break;
        }
        if (now >= lagging) {
            _goneLocked("lags more than 5 s behind");
            break;
        }
        // The earlier limit wins: last progress at 3 s and a front block written at 0 s give
        // min(8, 5), so the wait ends by 5 s.
        _waitForRoom(guard, std::min(stalled, lagging));
    }
}

void sendQueue::_waitForRoom(std::unique_lock<std::mutex>& guard, clock::time_point due)
{
    // The cast drops fractions of a millisecond; without the added 1 the last fraction would be
    // spent in a busy loop of zero waits.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - clock::now()).count() + 1;
    guard.unlock();
    socketEvents room;
    room.write = true;
    bool woken = false;
    _waker.wait(_socket.get(), room, static_cast<int>(std::max<int64_t>(left, 0)), woken);
    guard.lock();
}

bool sendQueue::_sendLocked()
{
    while (!_blocks.empty()) {
        const std::vector<uint8_t>& front = _blocks.front().bytes;
        const int64_t r = _socket->sendNow(front.data() + _frontSent, static_cast<uint32_t>(front.size() - _frontSent));
        if (r < 0)
            return false;
        // A full socket is no failure: the rest stays in front, with _frontSent marking where to
        // go on.
        if (r == 0)
            return true;
        _frontSent += static_cast<size_t>(r);
        _bytes -= static_cast<size_t>(r);
        _lastProgress = clock::now();
        if (_frontSent == front.size()) {
            _blocks.pop_front();
            _frontSent = 0;
        }
    }
    return true;
}

void sendQueue::_goneLocked(const char* why)
{
    // Logged before _bytes is cleared. The address prints from its high byte, so 0x0A000001 gives
    // 10.0.0.1.
    platform::debugLog("net", "the peer %u.%u.%u.%u:%u %s: %zu bytes dropped, connection reset", _peer >> 24,
                       (_peer >> 16) & 0xFF, (_peer >> 8) & 0xFF, _peer & 0xFF, _peerPort, why, _bytes);
    _state = state::gone;
    _blocks.clear();
    _frontSent = 0;
    _bytes = 0;
    // The service thread reports this as the peer's close; the reset frees what the system holds.
    _socket->abort();
    _work.notify_all();
    _waker.wake();
}

bool sendQueue::finish(std::chrono::milliseconds idle, clock::time_point until)
{
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_state == state::open)
            _state = state::finishing;
        // The sender sleeps either on _work or in _waker, so both are signalled. The lock must be
        // free before the join, since the thread needs it to leave its loop.
        _work.notify_all();
    }
    _waker.wake();
    if (_sender.joinable())
        _sender.join();

    std::unique_lock<std::mutex> guard(_lock);
    const clock::time_point start = clock::now();
    while (_state == state::finishing && !_blocks.empty()) {
        if (!_sendLocked())
            break;
        if (_blocks.empty())
            break;
        // Progress from before the close does not shorten the wait: with the last bytes taken 4 s
        // ago and an `idle` of 2 s, the peer still gets 2 s from `start`.
        const clock::time_point due = std::min(std::max(_lastProgress, start) + idle, until);
        const clock::time_point now = clock::now();
        if (now >= due)
            break;
        _waitForRoom(guard, due);
    }
    const bool whole = _blocks.empty();
    if (!whole)
        platform::debugLog("net", "%zu bytes for %u.%u.%u.%u:%u not sent before the close", _bytes, _peer >> 24,
                           (_peer >> 16) & 0xFF, (_peer >> 8) & 0xFF, _peer & 0xFF, _peerPort);
    _blocks.clear();
    _frontSent = 0;
    _bytes = 0;
    if (_state == state::finishing)
        _state = state::done;
    return whole;
}

} // namespace vnet::internal
