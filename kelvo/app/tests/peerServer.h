#pragma once

// A peer of a link that listens, like the calculation server: a TCP server on a loopback address
// (127.0.0.1 unless given) at a port the system chooses, which keeps every byte its connections
// send and writes to all of them.

#include "framework/core/netPort.h"
#include "framework/core/vObject.h"
#include "tests/support/waitFor.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace vtest {

class PeerServer : public vcore::vObject {
public:
    // Listens on `address` (host order), 127.0.0.1 unless given.
    explicit PeerServer(uint32_t address = 0x7F000001)
    {
        port_.bindAddress() = address;
        port_.connect(u"onOpen", this, this, &PeerServer::opened);
        open_ = port_.open(u"", false, true, 0, false, false);
    }
    ~PeerServer() override
    {
        closeSlots();
        port_.close();
    }

    bool listening() const { return open_; }
    int32_t port() { return static_cast<int32_t>(port_.port()); }
    std::string received()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return received_;
    }
    int accepted()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return accepted_;
    }
    int connections()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return static_cast<int>(current_.size());
    }
    bool waitReceived(const std::string& bytes)
    {
        return waitFor([&] { return received() == bytes; });
    }
    bool write(const std::string& bytes)
    {
        std::lock_guard<std::mutex> guard(lock_);
        bool all = !current_.empty();
        for (vcore::ioport* c : current_) {
            uint32_t done = 0;
            all = c->write(bytes.data(), static_cast<uint32_t>(bytes.size()), &done) && done == bytes.size() && all;
        }
        return all;
    }
    // Closes every connection, as a server that drops its peers.
    void dropAll()
    {
        std::vector<vcore::ioport*> taken;
        {
            std::lock_guard<std::mutex> guard(lock_);
            taken = current_;
        }
        for (vcore::ioport* c : taken)
            c->close();
    }

private:
    void opened(vcore::ioport* c)
    {
        c->connect(u"onData", this, this, &PeerServer::data);
        c->connect(u"onClose", this, this, &PeerServer::closed);
        std::lock_guard<std::mutex> guard(lock_);
        current_.push_back(c);
        ++accepted_;
    }
    void data(vcore::ioport* c)
    {
        std::string bytes;
        for (uint64_t left = c->remain(); left > 0; left = c->remain()) {
            std::string part(static_cast<size_t>(left), '\0');
            uint32_t done = 0;
            if (!c->read(part.data(), static_cast<uint32_t>(left), &done) || done == 0)
                break;
            bytes.append(part.data(), done);
        }
        std::lock_guard<std::mutex> guard(lock_);
        received_ += bytes;
    }
    void closed(vcore::ioport* c)
    {
        std::lock_guard<std::mutex> guard(lock_);
        current_.erase(std::remove(current_.begin(), current_.end(), c), current_.end());
    }

    vnet::netPort port_;
    bool open_ = false;
    std::mutex lock_;
    std::vector<vcore::ioport*> current_;
    std::string received_;
    int accepted_ = 0;
};

} // namespace vtest
