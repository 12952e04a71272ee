#pragma once

// The conformance suite of the replay interface: what every plug-in file answers the same way,
// whatever its video. A test program instantiates it for its plug-ins:
//
//   using vtest::ReplayConformance;
//   INSTANTIATE_TEST_SUITE_P(Plugins, ReplayConformance,
//                            testing::Values(vtest::ReplayPlugin{"Hexley", "Hexley.so", {...}}),
//                            vtest::replayPluginName);
//
// Each test loads the file (and keeps it loaded, as the hosts do), runs in a fresh working
// directory with a shown top-level window as the host's, and ends any instance it left.

#include "framework/core/lib.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtest {

struct ReplayPlugin {
    // The row's name in the test names.
    std::string name;
    // The plug-in file: a name in the test program's folder, or an absolute path.
    std::string file;
    // Every name the file exports, decorated with '@' ("_play@20"); it exports nothing else.
    std::vector<std::u16string> exports;
    // Runs in the test's working directory before the plug-in is loaded, for what the plug-in
    // needs to start (settings, a camera); what it answers is kept until the test ends.
    std::function<std::shared_ptr<void>()> prepare;
    // Files of the working directory that the plug-in writes on every call, its own record of
    // them, which "does nothing" does not count.
    std::vector<std::string> ownFiles;
};

std::string replayPluginName(const testing::TestParamInfo<ReplayPlugin>& info);
void PrintTo(const ReplayPlugin& plugin, std::ostream* out);

class ReplayConformance : public testing::TestWithParam<ReplayPlugin> {
protected:
    void SetUp() override;
    void TearDown() override;

    // The exported function of that name, null when the file lacks it.
    void* entry(const char16_t* name) const;
    bool exports(const char16_t* name) const { return entry(name) != nullptr; }
    // _startup@4 with the host's window.
    int startup();
    int cleanup();

    std::shared_ptr<void> m_prepared;
    vcore::lib m_library;
    struct Host;
    std::shared_ptr<Host> m_host;
};

// The names the ELF file at `path` exports (defined, global or weak, default visibility), as they
// stand in its symbol table; empty when it cannot be read.
std::vector<std::string> exportedSymbols(const std::string& path);

} // namespace vtest
