#pragma once

// A machine of the test's choosing for the port's address helpers: its interface addresses, host
// name and name tables, so no test asks the system's name service. Installed for its lifetime;
// the previous resolver comes back when it is destroyed. Tests that use it link vcore.

#include "framework/core/netResolver.h"

#include <map>
#include <mutex>

namespace vtest {

class FakeNetResolver : public vnet::netResolver {
public:
    FakeNetResolver() { previous_ = vnet::installNetResolver(this); }
    ~FakeNetResolver() override { vnet::installNetResolver(previous_); }
    FakeNetResolver(const FakeNetResolver&) = delete;
    FakeNetResolver& operator=(const FakeNetResolver&) = delete;

    // Host order, as the port keeps addresses. `readable` false: the list cannot be read.
    void setAddresses(std::vector<uint32_t> addresses, bool readable = true)
    {
        std::lock_guard<std::mutex> guard(lock_);
        addresses_ = std::move(addresses);
        readable_ = readable;
    }
    void setHostName(std::optional<std::string> name)
    {
        std::lock_guard<std::mutex> guard(lock_);
        host_ = std::move(name);
    }
    void addName(const std::string& name, uint32_t ip)
    {
        std::lock_guard<std::mutex> guard(lock_);
        names_[name] = ip;
        reverse_[ip] = name;
    }

    std::optional<std::vector<uint32_t>> interfaceAddresses() override
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!readable_)
            return std::nullopt;
        return addresses_;
    }
    std::optional<std::string> hostName() override
    {
        std::lock_guard<std::mutex> guard(lock_);
        return host_;
    }
    std::optional<uint32_t> lookUp(const std::string& name) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = names_.find(name);
        return it == names_.end() ? std::nullopt : std::optional<uint32_t>(it->second);
    }
    std::optional<std::string> reverseLookUp(uint32_t ip) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = reverse_.find(ip);
        return it == reverse_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }

private:
    std::mutex lock_;
    std::vector<uint32_t> addresses_;
    bool readable_ = true;
    std::optional<std::string> host_ = std::string("station");
    std::map<std::string, uint32_t> names_;
    std::map<uint32_t, std::string> reverse_;
    vnet::netResolver* previous_ = nullptr;
};

} // namespace vtest
