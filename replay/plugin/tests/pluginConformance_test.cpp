// The replay interface's conformance suite for the plug-ins of this folder and the hosts' fake.

#include "replay/plugin/replayInterface.h"
#include "replay/plugin/tests/replayConformance.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> allNames()
{
    return {std::begin(replay::interfaceNames), std::end(replay::interfaceNames)};
}

} // namespace

using vtest::ReplayConformance;

INSTANTIATE_TEST_SUITE_P(Plugins, ReplayConformance,
                         testing::Values(vtest::ReplayPlugin{"Hexley", "Hexley.so", allNames(), nullptr, {}},
                                         vtest::ReplayPlugin{"RecordingFake", "vtestreplay.so", allNames(), nullptr,
                                                             {"vtestreplay.calls"}}),
                         vtest::replayPluginName);
