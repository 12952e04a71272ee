#pragma once

// The layout of an expert station for the cutter's rehearsals: the screen controller as the
// expert, its link to the calculation server at `calcPort` on loopback, and the cutter link,
// serving on 127.0.0.1 at `cutterPort`. The station relays what the cutter sends to the server
// and back to the cutter.

#include <string>

namespace corvanetest {

inline std::string expertLayout(int calcPort, int cutterPort)
{
    return "<uiScoreBase name=\"root\" type=\"expert\">\n"
           "  <KelvoLog />\n"
           "  <ZAVCommClient name=\"calc_link\" type=\"calc\" index=\"0\" ip=\"127.0.0.1\" port=\"" +
           std::to_string(calcPort) +
           "\" log=\"2\" />\n"
           "  <ZAVCommClient name=\"cutter_link\" type=\"cutter\" index=\"0\" ip=\"\" port=\"" +
           std::to_string(cutterPort) +
           "\" bindip=\"127.0.0.1\" log=\"2\" />\n"
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\" />\n"
           "  <uiPanel name=\"Expert\" show=\"0\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" "
           "color=\"0x1E3250\" />\n"
           "</uiScoreBase>\n";
}

} // namespace corvanetest
