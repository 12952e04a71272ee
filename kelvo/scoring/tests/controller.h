#pragma once

// A screen controller for the tests: the controller with the panels a layout gives it and a
// recording object below, started as the layout reader starts it, with the warning question
// answered by the test.

#include "framework/core/file.h"
#include "kelvo/app/ZAVMessage.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiPanel.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/scoring/internal/warningDialog.h"
#include "kelvo/scoring/tests/recorder.h"
#include "kelvo/scoring/tests/text.h"
#include "kelvo/scoring/uiScoreBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vtest {

class Controller : public testing::Test {
protected:
    void TearDown() override
    {
        kelvo::scoring::installWarningDialog({});
        root.reset();
    }

    // Makes and starts a controller of that role; the recorder's earlier commands are dropped.
    void start(const std::u16string& type, const std::u16string& more = u"")
    {
        // Each controller starts from the layout alone: no backup of an earlier one.
        vcore::file::remove(u"Kelvo_Backup.ini", false);
        const std::u16string attributes = u"type=\"" + type + u"\" " + more;
        root = std::make_unique<uiScoreBase>(nullptr, attributes.c_str());
        below = new Recorder(root.get());
        for (const char16_t* name : {u"MAIN", u"Judge", u"Expert", u"Exam", u"Wait", u"Replay", u"blindscreen"}) {
            const std::u16string panel = std::u16string(u"name=\"") + name + u"\"";
            new uiPanel(root.get(), panel.c_str());
        }
        root->update(uiUpdate(u"builded"));
    }

    // The question is answered with `yes`; the questions asked are kept.
    void answer(bool yes)
    {
        kelvo::scoring::installWarningDialog([this, yes](const vcore::str& q) {
            questions.emplace_back(q.getWCStr(), q.len());
            return yes;
        });
    }

    // A received line as the main window hands it on.
    void receive(const char16_t* sender, const char16_t* text)
    {
        auto message = std::make_shared<ZAVMessage>();
        if (!message->parse(text, sender, 0))
            return;
        uiCmd raw{vcore::str(u"zav_message_raw")};
        raw.addArg(sender);
        raw.addArg(u"0");
        raw.addArg(text);
        raw.setMessage(message);
        root->command(&raw);
    }

    bool give(const std::u16string& text)
    {
        uiCmd cmd{vcore::str(text.c_str())};
        return root->command(&cmd);
    }

    void clear() { below->commands.clear(); }

    // The commands that reached the objects below, in order.
    const std::vector<std::u16string>& seen() const { return below->commands; }
    // How often exactly that command reached them.
    int count(const std::u16string& joinedCommand) const
    {
        return static_cast<int>(std::count(seen().begin(), seen().end(), joinedCommand));
    }
    // The sends, as "target|index|text" (a fourth argument after another "|").
    std::vector<std::u16string> sends() const
    {
        std::vector<std::u16string> out;
        const std::u16string prefix = u"zav_message_send|";
        for (const std::u16string& c : seen())
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c.substr(prefix.size()));
        return out;
    }
    std::u16string activeName() const
    {
        uiObject* panel = root->activePanel();
        const char16_t* name = panel ? panel->attrText(u"name") : nullptr;
        return name ? name : u"";
    }

    std::unique_ptr<uiScoreBase> root;
    Recorder* below = nullptr; // owned by the controller
    std::vector<std::u16string> questions;
};

} // namespace vtest
