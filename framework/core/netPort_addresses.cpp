// Addresses: names and dotted texts, this machine's own addresses and the nearest of them.

#include "framework/core/netPort.h"

#include "framework/core/dottedAddress.h"
#include "framework/core/internal/plainNumber.h"
#include "framework/core/netResolver.h"
#include "platform/sys/osText.h"

#include <cstdlib>

namespace vnet {

namespace {

constexpr uint32_t kLocalHost = 0x7F000001;

bool isLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

std::optional<uint32_t> dottedAddress(const char16_t* text)
{
    if (!text)
        return std::nullopt;
    uint32_t ip = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *text++ != u'.')
            return std::nullopt;
        uint32_t value = 0;
        int digits = 0;
        // Taking up to four digits lets the check below reject "1234" as too long, and keeps the
        // value at 9999 or less, so it cannot overflow.
        for (; *text >= u'0' && *text <= u'9' && digits < 4; ++text, ++digits)
            value = value * 10 + static_cast<uint32_t>(*text - u'0');
        if (digits == 0 || digits > 3 || value > 255)
            return std::nullopt;
        ip = (ip << 8) | value;
    }
    if (*text)
        return std::nullopt;
    return ip;
}

uint32_t netPort::url2ip(const vcore::str& address)
{
    const char16_t* text = address.getWCStr();
    uint32_t ip = 0;
    if (isLetter(text[0])) {
        if (std::optional<uint32_t> found = currentNetResolver().lookUp(platform::toOsText(text)))
            ip = *found;
    }
    // After a failed lookup the text still starts with a letter, so parsing fails too and the
    // result is the local host.
    if (ip == 0)
        ip = dottedAddress(text).value_or(0);
    if (ip == 0 || ip == 0xFFFFFFFF)
        return kLocalHost;
    return ip;
}

void netPort::ip2str(uint32_t ip, vcore::str& text)
{
    if (ip == 0) {
        text.clear();
        return;
    }
    text.sprintf(u"%d.%d.%d.%d", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
}

bool netPort::ip2url(uint32_t ip, vcore::str& text)
{
    if (std::optional<std::string> name = currentNetResolver().reverseLookUp(ip)) {
        text = platform::fromOsText(*name).c_str();
        return true;
    }
    ip2str(ip, text);
    return false;
}

void netPort::hostName(vcore::str& text)
{
    std::optional<std::string> name = currentNetResolver().hostName();
    if (!name || name->empty()) {
        text = u"local";
        return;
    }
    text = platform::fromOsText(*name).c_str();
}

uint32_t netPort::hostIP()
{
    vcore::str name;
    hostName(name);
    return url2ip(name);
}

int netPort::getNearness(int a, int b)
{
    if (a == b)
        return 0;
    // Below 192.0.0.0 networks are 16 bits wide, above it 24: the shift keeps the network part
    // (arithmetic, as the values are signed).
    auto network = [](int ip) {
        return static_cast<uint32_t>(ip) > 0xC0000000u ? ip >> 8 : ip >> 16;
    };
    return std::abs(network(a) - network(b));
}

std::optional<std::vector<uint32_t>> netPort::_ownAddresses()
{
    if (!_sock())
        return std::nullopt;
    return currentNetResolver().interfaceAddresses();
}

int netPort::getHostName(vcore::str* text, int index)
{
    const std::vector<uint32_t> own = _ownAddresses().value_or(std::vector<uint32_t>{});
    // An index that is negative or past the end gives 0, which ip2str turns into an empty text.
    const uint32_t ip = index >= 0 && static_cast<size_t>(index) < own.size() ? own[static_cast<size_t>(index)] : 0;
    if (text) {
        if (index >= 256)
            ip2str(own.empty() ? 0 : own.front(), *text);
        else
            ip2str(ip, *text);
    }
    return static_cast<int>(ip);
}

bool netPort::getHostNames(vcore::str& text)
{
    const std::optional<std::vector<uint32_t>> own = _ownAddresses();
    if (!own || own->empty())
        return false;
    for (uint32_t ip : *own) {
        vcore::str one;
        one.sprintf(u"%08x ", ip);
        text.Append(one);
    }
    return true;
}

bool netPort::isLoopback(int ip)
{
    const uint32_t address = static_cast<uint32_t>(ip);
    if (address == kLocalHost)
        return true;
    const std::vector<uint32_t> own = _ownAddresses().value_or(std::vector<uint32_t>{});
    for (uint32_t o : own)
        if (o == address)
            return true;
    return false;
}

bool netPort::isLoopback(const vcore::str& address)
{
    // A plain number is compared as it is, so 2130706433 matches 127.0.0.1. Other text goes
    // through url2ip, whose fallback makes a name that cannot be resolved count as loopback.
    const std::optional<uint32_t> number = vcore::internal::plainNumber(address.getWCStr());
    return isLoopback(static_cast<int>(number ? *number : url2ip(address)));
}

// Gives 0 both when the address is this machine's own and when no own address is known.
int netPort::getNearestHost(int ip)
{
    if (static_cast<uint32_t>(ip) == kLocalHost)
        return ip;
    const std::vector<uint32_t> own = _ownAddresses().value_or(std::vector<uint32_t>{});
    int nearest = 0;
    int best = -1;
    for (uint32_t o : own) {
        if (static_cast<int>(o) == ip)
            return 0;
    }
    for (uint32_t o : own) {
        const int distance = getNearness(static_cast<int>(o), ip);
        // A negative best means nothing is chosen yet; on a tie the earlier address stays.
        if (best < 0 || distance < best) {
            best = distance;
            nearest = static_cast<int>(o);
            if (distance == 0)
                break;
        }
    }
    return nearest;
}

} // namespace vnet
