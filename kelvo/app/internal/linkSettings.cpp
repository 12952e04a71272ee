/*
 * Turns layout attributes into the broker's port and addresses and the servers' bind address, with
 * defaults for unusable values.
 */
#include "kelvo/app/internal/linkSettings.h"

#include "kelvo/app/Q7Comm.h"
#include "kelvo/app/internal/addresses.h"
#include "kelvo/app/internal/numbers.h"
#include "kelvo/app/xmlNode.h"

#include <optional>

namespace kelvo::app {

namespace {

uint32_t addressAttr(const xmlNode& owner, const char16_t* name)
{
    const std::optional<uint32_t> ip = dottedAddress(owner.attrText(name));
    return ip.value_or(0);
}

} // namespace

void configureBroker(Q7Comm& broker, const xmlNode& owner)
{
    const char16_t* port = owner.attrText(u"q7port");
    // A missing port and one out of range, such as 70000, both end as defaultPort, but text that
    // is no number reads as 0.
    const int32_t number = port ? readInt(port) : static_cast<int32_t>(Q7Comm::defaultPort);
    broker.configure(number >= 0 && number <= 65535 ? static_cast<uint32_t>(number) : Q7Comm::defaultPort,
                     dottedAddresses(owner.attrText(u"q7broadcast")), addressAttr(owner, u"q7source"));
}

uint32_t bindAddressOf(const xmlNode& owner)
{
    return addressAttr(owner, u"bindip");
}

} // namespace kelvo::app
