/*
 * Answers name and address questions through the C library, and keeps the process-wide pointer
 * that lets another resolver take over. currentNetResolver reads that pointer on each call and
 * falls back to the system resolver when it is null. Addresses are in network order inside the
 * socket structures, so they are converted on the way in and out.
 */
#include "framework/core/netResolver.h"

#include <atomic>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vnet {

namespace {

class systemResolver : public netResolver {
public:
    std::optional<std::vector<uint32_t>> interfaceAddresses() override
    {
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0)
            return std::nullopt;
        std::vector<uint32_t> own;
        std::vector<uint32_t> loopback;
        for (const ifaddrs* i = list; i; i = i->ifa_next) {
            // An interface without an address has a null ifa_addr, so that test must come before
            // the family is read.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
                continue;
            const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
            ((i->ifa_flags & IFF_LOOPBACK) ? loopback : own).push_back(ip);
        }
        ::freeifaddrs(list);
        own.insert(own.end(), loopback.begin(), loopback.end());
        return own;
    }

    std::optional<std::string> hostName() override
    {
        // The array is zeroed and its last byte is withheld from gethostname, so a name that fills
        // the rest still ends in a zero.
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0)
            return std::nullopt;
        return std::string(name);
    }

    std::optional<uint32_t> lookUp(const std::string& name) override
    {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        // Naming one socket type keeps getaddrinfo from listing the same address once per type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
            return std::nullopt;
        const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
        ::freeaddrinfo(found);
        return ip;
    }

    std::optional<std::string> reverseLookUp(uint32_t ip) override
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(ip);
        char host[NI_MAXHOST] = {};
        // NI_NAMEREQD makes an address without a name fail instead of coming back as digits.
        if (::getnameinfo(reinterpret_cast<const sockaddr*>(&a), sizeof a, host, sizeof host, nullptr, 0,
                          NI_NAMEREQD) != 0)
            return std::nullopt;
        return std::string(host);
    }
};

systemResolver& systemOne()
{
    // Never deleted, so it can still answer while other static objects are being destroyed.
    static systemResolver* r = new systemResolver;
    return *r;
}

std::atomic<netResolver*> installed{nullptr};

} // namespace

netResolver* installNetResolver(netResolver* resolver)
{
    return installed.exchange(resolver);
}

netResolver& currentNetResolver()
{
    netResolver* r = installed.load();
    return r ? *r : systemOne();
}

} // namespace vnet
