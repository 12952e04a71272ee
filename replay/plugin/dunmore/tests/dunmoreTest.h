#pragma once

// What Dunmore's test programs share: the plug-in as the hosts load it, its export set, a host's
// window, and the fake DV library's record of its calls.

#include "framework/core/lib.h"
#include "framework/win/vWidget.h"
#include "replay/plugin/tests/replayConformance.h"

#include <string>
#include <vector>

namespace dunmoretest {

// "Dunmore.so" in the build's program folder (its absolute path).
std::string pluginFile();
// The names Dunmore exports, decorated with '@'.
std::vector<std::u16string> exportedNames();
// The conformance suite's row for Dunmore; `prepare` as the suite takes it.
vtest::ReplayPlugin conformanceRow(const std::string& name, std::function<std::shared_ptr<void>()> prepare,
                                   std::vector<std::string> ownFiles);

// The fake library's calls so far, one a line, and their end.
std::vector<std::string> calls();
void clearCalls();
// Replaces the fake's answers ("framesPerSecond 30\nplayedFrame 100\n").
void answer(const std::string& lines);

// Dunmore loaded for the test (and kept loaded, as the hosts keep it), with a shown host window.
class pluginHost {
public:
    pluginHost();
    ~pluginHost();
    pluginHost(const pluginHost&) = delete;
    pluginHost& operator=(const pluginHost&) = delete;

    template <typename F>
    F entry(const char16_t* name) const
    {
        return reinterpret_cast<F>(_plugin.symbol(name));
    }
    int startup();
    int cleanup();
    HWND window() const { return _window.winId(); }

private:
    vcore::lib _plugin;
    vwin::vWidget _window;
};

} // namespace dunmoretest
