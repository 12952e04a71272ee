#pragma once

// The stations of the rink rehearsals that find each other through the LAN broker, all on one
// machine: each station's broker sends from a loopback address of its own, the brokers share one
// UDP port (which a broker of the test holds) and broadcast on the loopback network, and the hub
// listens on the expert's address. The expert station serves the service "rink"; each judge
// station finds it by that name.

#include "kelvo/app/tests/peerServer.h"
#include "kelvo/app/tests/rinkMarks.h"
#include "tests/support/rinkStation.h"
#include "tests/support/waitFor.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>

namespace vtest {

// The loopback addresses the stations' brokers send from, and where the hub listens.
constexpr const char kHubAddress[] = "127.0.0.2";
constexpr uint32_t kLoopbackBroadcast = 0x7FFFFFFF;

inline std::string judgeSource(int number)
{
    return "127.0.0." + std::to_string(2 + number);
}

// The broker settings of a station on this machine: the shared port, the loopback broadcast, and
// the station's own source address.
inline std::string brokerAttributes(uint32_t brokerPort, const std::string& source)
{
    return " q7port=\"" + std::to_string(brokerPort) + "\" q7broadcast=\"127.255.255.255\" q7source=\"" + source +
           "\"";
}

// The expert station: the controller as an expert, its link to the calculation server, and the
// judges' hub, which the operator's button makes serve the service "rink" on a port of the
// system's choice, announced through the broker.
inline std::string expertLayout(int calcPort, uint32_t brokerPort)
{
    return "<uiScoreBase name=\"root\" type=\"expert\">\n"
           "  <KelvoLog />\n"
           "  <ZAVCommClient name=\"calc_link\" type=\"calc\" index=\"0\" ip=\"127.0.0.1\" port=\"" +
           std::to_string(calcPort) +
           "\" log=\"4\" />\n"
           "  <ZAVCommMapper name=\"hub\" type=\"judge\" index=\"0\" judges=\"3\" log=\"2\" q7=\"rink\"" +
           brokerAttributes(brokerPort, kHubAddress) + " bindip=\"" + kHubAddress +
           "\" rink=\"0\" />\n"
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\">\n"
           "    " + std::string(kServeButton) + "\n"
           "    <uiCommInfo type=\"judges\" x=\"0.05\" y=\"0.3\" width=\"0.9\" height=\"0.2\" color=\"0x000000\" />\n"
           "  </uiPanel>\n"
           "  <uiPanel name=\"Expert\" show=\"0\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\">\n"
           "    <uiCommInfo type=\"judges\" x=\"0.05\" y=\"0.05\" width=\"0.9\" height=\"0.15\" color=\"0x000000\" />\n"
           "  </uiPanel>\n"
           "</uiScoreBase>\n";
}

// A judge station: the controller as judge `number`, its link to the expert station found by the
// service name "rink", and the judge's panel that a participant brings up: two component rows
// with their marks, the state of the judge's marks and the help button.
inline std::string judgeLayout(int number, uint32_t brokerPort)
{
    return "<uiScoreBase name=\"root\" type=\"judge" + std::to_string(number) +
           "\">\n"
           "  <KelvoLog />\n"
           "  <ZAVCommClient name=\"expert_link\" type=\"expert\" index=\"0\" q7=\"rink\"" +
           brokerAttributes(brokerPort, judgeSource(number)) +
           " log=\"4\" />\n"
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x402A58\">\n"
           "    <uiCommInfo type=\"links\" x=\"0.05\" y=\"0.3\" width=\"0.9\" height=\"0.2\" color=\"0x000000\" />\n"
           "  </uiPanel>\n"
           "  <uiPanel name=\"Judge\" show=\"0\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x203848\">\n"
           "    <uiScoreComponentButton name=\"skills_mark\" mark=\"1\" text=\"Skating|Skills\" x=\"0.35\" y=\"0.02\""
           " width=\"0.18\" height=\"0.22\" textcolor=\"0xE0E0E0\" />\n"
           "    <uiScoreComponentButton name=\"composition_mark\" mark=\"2\" text=\"Composition\" x=\"0.55\""
           " y=\"0.02\" width=\"0.18\" height=\"0.22\" textcolor=\"0xE0E0E0\" />\n"
           "    <uiScoreButton name=\"marks_state\" type=\"zav_send_marks\" x=\"0.77\" y=\"0.02\" width=\"0.2\""
           " height=\"0.22\" />\n"
           "    <uiScoreButton name=\"help\" type=\"zav_help\" x=\"0.05\" y=\"0.7\" width=\"0.25\" height=\"0.2\" />\n"
           "    <uiScoreComponent name=\"skills\" mark=\"1\" text=\"Skating Skills\" x=\"0.35\" y=\"0.27\""
           " width=\"0.63\" height=\"0.35\" color=\"0x283848\" textcolor=\"0xC0D0E0\">Edges\nSpeed</uiScoreComponent>\n"
           "    <uiScoreComponent name=\"composition\" mark=\"2\" text=\"Composition\" x=\"0.35\" y=\"0.64\""
           " width=\"0.63\" height=\"0.35\" color=\"0x283848\" textcolor=\"0xC0D0E0\">Pattern\nPhrasing</uiScoreComponent>\n"
           "  </uiPanel>\n"
           "</uiScoreBase>\n";
}

// What the receive handler prints for a line from the expert station.
inline std::string fromExpert(const std::string& line)
{
    return "msg [expert  0] " + line + "\n";
}

// A station's standard output from `offset` on: a whole session's output is long, and the test
// reads it while it waits.
inline std::string outputFrom(const RinkStation& station, size_t offset)
{
    std::ifstream in(station.directory() + "/stdout.txt", std::ios::binary);
    if (!in)
        return {};
    in.seekg(static_cast<std::streamoff>(offset));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline size_t outputSize(const RinkStation& station)
{
    struct stat facts {};
    if (::stat((station.directory() + "/stdout.txt").c_str(), &facts) != 0)
        return 0;
    return static_cast<size_t>(facts.st_size);
}

// The end of a long output, for a failure's message.
inline std::string lastPart(const std::string& text)
{
    constexpr size_t kShown = 6000;
    return text.size() > kShown ? "...\n" + text.substr(text.size() - kShown) : text;
}

// True when the judge's link, in the output since the question, has heard `datagrams` broker
// datagrams, finished reopening its port, is connected on the port it opened last and has told
// the hub its number on that connection: what the judge sends from now on reaches the hub after
// its number, until the next datagram.
inline bool linkSettled(const std::string& since, int number, size_t datagrams)
{
    if (occurrences(since, "-------Q7-----") < datagrams)
        return false;
    const size_t reopened = since.rfind("  connect to ");
    if (reopened == std::string::npos || since.find(" success\n", reopened) == std::string::npos)
        return false;
    // The old connection reports its end before the new one can come up, within the reopen.
    const size_t up = since.rfind("Client connected:");
    const size_t down = since.rfind("Client disconnected:");
    if (up == std::string::npos || up < reopened || (down != std::string::npos && down > up))
        return false;
    const size_t told = since.rfind("<out[expert  0] YJ" + judgeNumber(number) + "\n");
    return told != std::string::npos && told > up;
}

// True when the judge's link, in the output since `since` began, has heard `datagrams` broker
// datagrams and stayed on its connection: it opened nothing and lost no connection meanwhile.
inline bool linkStayed(const std::string& since, size_t datagrams)
{
    return occurrences(since, "-------Q7-----") >= datagrams && since.find("  connect to ") == std::string::npos &&
           since.find("Client disconnected:") == std::string::npos;
}

// The server sends `line` again each second until every station in `stations` shows it. The hub
// relays to a station once it has read the number the station's link sent first on its
// connection, and on a loaded machine the last link can be up before the hub has read it: a line
// sent then passes that station by, as it would at the rink. Once every station got a line, the
// hub has seated them all and every later line reaches each.
template <typename Stations>
bool sentUntilEveryStationHasIt(PeerServer& calc, const std::string& line, Stations& stations,
                                std::chrono::milliseconds within)
{
    const std::string seen = fromExpert(line);
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
        if (!calc.write(line + "\r\n"))
            return false;
        const bool everyStation = waitFor(
            [&] {
                for (const auto& s : stations)
                    if (s->output().find(seen) == std::string::npos)
                        return false;
                return true;
            },
            std::chrono::milliseconds(1000));
        if (everyStation)
            return true;
    }
    return false;
}

} // namespace vtest
