// Dunmore over a DV library that has dvReplay_init and nothing else: what needs a missing entry
// point answers -1, or does nothing.
#include "replay/plugin/dunmore/tests/dunmoreTest.h"
#include "replay/plugin/replayInterface.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using dunmoretest::calls;
using dunmoretest::pluginHost;

// Calls the exports in turn over the bare library and then checks that nothing but the init
// reached it. Start-up succeeds because the constructor tests for dvReplay_setPos before it places
// the video.
TEST(DunmoreOverASparseLibrary, MissingEntryPointsAnswerMinusOne)
{
    pluginHost host;
    ASSERT_EQ(host.startup(), 1) << "dvReplay_init is all it takes";
    struct Row {
        const char16_t* name;
        // Takes the host as an argument, so a row captures nothing and looks its export up when it
        // is called.
        std::function<int(const pluginHost&)> call;
        int expected;
    };
    const Row rows[] = {
        {replay::recordName, [](const pluginHost& h) { return h.entry<replay::recordFunction>(replay::recordName)("x"); }, -1},
        {replay::playName, [](const pluginHost& h) { return h.entry<replay::playFunction>(replay::playName)("x", 1, 2); }, -1},
        {replay::speedName, [](const pluginHost& h) { return h.entry<replay::speedFunction>(replay::speedName)(1); }, -1},
        {replay::stepName, [](const pluginHost& h) { return h.entry<replay::stepFunction>(replay::stepName)(0.04); }, -1},
        // Nothing to call, and nothing wrong in that.
        {replay::stopRecordName, [](const pluginHost& h) { return h.entry<replay::stopRecordFunction>(replay::stopRecordName)(); }, 1},
        {replay::stopName, [](const pluginHost& h) { return h.entry<replay::stopFunction>(replay::stopName)(); }, 1},
        {replay::resizeName, [](const pluginHost& h) { return h.entry<replay::resizeFunction>(replay::resizeName)(640, 480, 0); }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name)));
        EXPECT_EQ(row.call(host), row.expected);
    }
    // Set to a value the export would not give here, so the 0.0 below proves that the export wrote
    // it.
    double seconds = -1;
    EXPECT_EQ(host.entry<replay::getpositionFunction>(replay::getpositionName)(&seconds), 1);
    EXPECT_EQ(seconds, 0.0) << "no played frame to tell";
    EXPECT_EQ(host.cleanup(), 1);
    // One call in the whole life of the instance: clean-up also passes through stopRecord() and
    // stop(), and both skip what the library lacks.
    EXPECT_EQ(calls(), std::vector<std::string>{"init window"});
}
