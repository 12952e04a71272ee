/*
 * Drives the plug-in the way a host does and observes it through text files shared with the fake
 * DV library. A test writes the fake's answers, constructs a host that loads the plug-in and shows
 * a window, calls exports, then reads the recorded calls back. Startup and cleanup dispatch
 * waiting window messages before they return, so a test sees their effects too.
 */
#include "replay/plugin/dunmore/tests/dunmoreTest.h"

#include "platform/user/messages.h"
#include "replay/plugin/replayInterface.h"
#include "tests/support/tempDir.h"

#include <algorithm>
#include <iterator>
#include <sstream>

namespace dunmoretest {

namespace {

// Empties the calling thread's message queue without blocking, since no message loop runs here.
void pump()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

} // namespace

std::string pluginFile()
{
    return DUNMORE_PLUGIN;
}

std::vector<std::u16string> exportedNames()
{
    std::vector<std::u16string> names;
    for (const char16_t* name : replay::interfaceNames) {
        const std::u16string n(name);
        // Compares text, not pointers; these three names are left out of the expected exports.
        if (n != replay::setposName && n != replay::getlengthName && n != replay::resyncName)
            names.push_back(n);
    }
    return names;
}

vtest::ReplayPlugin conformanceRow(const std::string& name, std::function<std::shared_ptr<void>()> prepare,
                                   std::vector<std::string> ownFiles)
{
    return vtest::ReplayPlugin{name, pluginFile(), exportedNames(), std::move(prepare), std::move(ownFiles)};
}

std::vector<std::string> calls()
{
    std::vector<std::string> lines;
    std::istringstream in(vtest::readFile("fenrow_dv.calls"));
    // The newline ending the last record adds no empty entry: "init window\nlive\n" gives two
    // lines.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The fake only appends, so earlier calls stay in the list until this empties the file.
void clearCalls()
{
    vtest::writeFile("fenrow_dv.calls", "");
}

// The fake rereads the file for each answer, so a change counts from its next call. The last line
// for a key wins: "speed 2\nspeed 3\n" answers 3.
void answer(const std::string& lines)
{
    vtest::writeFile("fenrow_dv.answers", lines);
}

// Without a frame: what the window shows is the video and nothing else.
pluginHost::pluginHost() : _window(u"host", vwin::widgetFlag::popup, nullptr)
{
    _plugin.open(vcore::str(pluginFile().c_str()), true);
    _window.setGeometry(40, 40, 320, 240);
    _window.show();
    pump();
}

pluginHost::~pluginHost()
{
    // Runs while the window and the library still exist, and again even if the test has already
    // called it.
    cleanup();
}

int pluginHost::startup()
{
    auto f = entry<replay::startupFunction>(replay::startupName);
    // A missing export also gives 0, so the result alone does not prove that the call was made.
    const int result = f ? f(window()) : 0;
    pump();
    return result;
}

int pluginHost::cleanup()
{
    auto f = entry<replay::cleanupFunction>(replay::cleanupName);
    const int result = f ? f() : 0;
    pump();
    return result;
}

} // namespace dunmoretest
