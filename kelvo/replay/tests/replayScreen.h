#pragma once

// The replay objects' test screen: a shown layout window on the offscreen platform whose root
// stands in for the controller and records what reaches it, the command log open in the test's
// directory, and a plug-in object whose loads go to the recording fakes of the replay interface
// (they note their calls in the working directory).

#include "framework/core/lib.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/replay/OxbelDirect.h"
#include "kelvo/replay/tests/commandOf.h"
#include "kelvo/replay/tests/layoutReader.h"
#include "kelvo/scoring/tests/scoringScreen.h"
#include "kelvo/scoring/uiScoreBase.h"
#include "tests/support/replay/replayCalls.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace vtest {

// The plug-in object with its one seam: each file name it loads is noted and replaced by the
// file the test chose for it, or by a file that does not exist.
class DirectUnderTest : public OxbelDirect {
public:
    using OxbelDirect::OxbelDirect;

    bool loadPlugin(const char16_t* fileName) override
    {
        tried.emplace_back(fileName);
        const auto it = files.find(fileName);
        return OxbelDirect::loadPlugin(it != files.end() ? it->second.c_str() : u"vtest-missing-plugin.so");
    }

    std::map<std::u16string, std::u16string> files;
    std::vector<std::u16string> tried;
};

// Gives the fakes' instances back, so the next test of the process starts them afresh.
inline void cleanUpFakes()
{
    for (const char16_t* name : {u"vtestreplay.so", u"vtestreplaydv.so"}) {
        void* module = vcore::lib::module(name);
        if (!module)
            continue;
        const vcore::lib fake(module);
        if (auto cleanup = reinterpret_cast<int (*)()>(fake.symbol(u"_cleanup@0")))
            cleanup();
    }
}

// The calls noted whose names are among `names`, in order.
inline std::vector<std::string> callsOf(std::initializer_list<const char*> names)
{
    std::vector<std::string> out;
    for (const std::string& call : replayCalls())
        for (const char* name : names)
            if (call.rfind(std::string(name) + "(", 0) == 0)
                out.push_back(call);
    return out;
}

class ReplayScreen : public testing::Test {
protected:
    ReplayScreen() { uiScoreBase::openLog(); }
    ~ReplayScreen() override
    {
        cleanUpFakes();
        uiScoreBase::closeLog();
    }

    // A plug-in object under the root, made as the layout reader makes it, whose every choice
    // loads `plugin`; an empty name loads nothing.
    DirectUnderTest* makeDirect(const char16_t* attributes, const std::u16string& plugin = u"vtestreplay.so")
    {
        auto* direct = new DirectUnderTest(screen.root.get(), u"");
        direct->tag = u"OxbelDirect";
        if (!plugin.empty())
            direct->files = {{u"Hexley.dll", plugin}, {u"Dunmore.dll", plugin}, {u"Varnell.dll", plugin}};
        return vtest::readAttributes(direct, attributes);
    }

    // A command of the controller: the name, then each argument as given.
    void give(const std::vector<const char16_t*>& words)
    {
        uiCmd cmd = commandOf(words);
        screen.root->give(cmd);
    }

    // The lines of the command log after its first (the start line), each without its time.
    std::vector<std::string> logLines()
    {
        std::vector<std::string> out;
        const std::string text = readFile("Kelvo.logx");
        size_t at = text.find("\r\n");
        while (at != std::string::npos) {
            const size_t next = text.find("\r\n", at + 2);
            std::string line = text.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
            // "hh:mm:ss.cc: "
            if (line.size() > 13)
                out.push_back(line.substr(13));
            at = next;
        }
        return out;
    }

    // The commands the objects gave to the root, as "name|arg|arg".
    std::vector<std::u16string> sentNamed(const char16_t* name)
    {
        std::vector<std::u16string> out;
        for (const std::u16string& c : screen.root->sent)
            if (c == name || c.rfind(std::u16string(name) + u"|", 0) == 0)
                out.push_back(c);
        return out;
    }

    ScoringScreen screen{640, 480};
};

} // namespace vtest
