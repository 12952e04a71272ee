#include "kelvo/app/internal/brokerDatagram.h"

#include "framework/core/strtokens.h"
#include "kelvo/app/Q7Comm.h"
#include "kelvo/app/internal/numbers.h"

namespace kelvo::app {

namespace {

bool sameName(const vcore::str& a, const vcore::str& b)
{
    return a.compareI(b.getWCStr()) == 0;
}

// The newest service of that name, or null.
const Q7Server* newestOf(const vcore::str& wanted, const std::vector<Q7Server>& services)
{
    for (const Q7Server& s : services) {
        if (sameName(s, wanted))
            return &s;
    }
    return nullptr;
}

} // namespace

brokerDatagram brokerDatagram::read(const vcore::str& text, uint32_t source)
{
    brokerDatagram d;
    d.source = source;
    vcore::strtokens_var tokens(u" ;\n");
    tokens.splitStr(text);
    if (tokens.count() == 0)
        return d;
    const vcore::strtoken& command = tokens[0];
    if (command == u"client") {
        d.what = kind::question;
        return d;
    }
    if (tokens.count() < 2)
        return d;
    d.name = vcore::str(tokens[1]);
    d.port = tokens.count() > 2 ? readInt(vcore::str(tokens[2]).getWCStr()) : 0;
    if (command == u"close") {
        d.what = kind::withdrawal;
    } else if (command == u"open" && d.name.len() > 0) {
        // An answer ends after its port; an announcement lists addresses there (possibly none,
        // from a station that has none to list, but the blank that would lead them is sent).
        const bool more = tokens.count() > 4 || (tokens.count() == 4 && tokens[3].len() > 0);
        d.what = more ? kind::announcement : kind::answer;
    }
    return d;
}

bool brokerMovesLink(const brokerDatagram& datagram, const vcore::str& wanted, const linkPlace& place,
                     const std::vector<Q7Server>& services)
{
    using kind = brokerDatagram::kind;
    if (datagram.what == kind::question || datagram.what == kind::other)
        return false;
    // A withdrawal without a name withdraws every service of its port.
    const bool aboutWanted = datagram.name.len() ? sameName(datagram.name, wanted)
                                                 : datagram.what == kind::withdrawal;
    if (!aboutWanted)
        return false;
    const Q7Server* newest = newestOf(wanted, services);
    // No instance of the service left to go to: the link keeps its place, where its port goes on
    // connecting by itself.
    if (!newest)
        return false;
    if (!place.working)
        return true;
    switch (datagram.what) {
    case kind::announcement:
        // Announced anew, also where the link works: a station that started again has lost its
        // connections, whatever they look like here. An announcement the broker refused (it is
        // not the newest entry now) moves nothing.
        return sameName(services.front(), datagram.name) && services.front().port == datagram.port;
    case kind::withdrawal: {
        const bool here = place.address == datagram.source && place.port == datagram.port;
        const bool elsewhere = newest->address != place.address || newest->port != place.port;
        return here && elsewhere;
    }
    default:
        return false;
    }
}

} // namespace kelvo::app
