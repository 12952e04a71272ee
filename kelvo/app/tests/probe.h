/*
 * Stands in for a layout object in tests, keeping what it receives in public members that a test
 * reads afterwards. Resizes, notifications and child repaints are recorded and then passed on to
 * uiObject, while mouse events stop here with a preset answer. Commands can also run a test's
 * callback or be consumed.
 */
#pragma once

#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/app/uiUpdate.h"

#include <functional>
#include <string>
#include <vector>

namespace vtest {

// A layout object that records what reaches it. By default it observes commands (it records them
// and answers what the base offering answers); `consumes` names commands it handles itself.
class Probe : public uiObject {
public:
    explicit Probe(uiObject* parent, const char16_t* attributes = u"",
                   std::vector<std::u16string>* commandLog = nullptr)
        : uiObject(parent, attributes), log(commandLog)
    {
    }

    bool command(uiCmd* cmd) override
    {
        if (!cmd)
            return uiObject::command(cmd);
        // A command handed off here counts as handled, and is neither logged nor shown to
        // onCommand.
        if (handedOff(cmd))
            return true;
        const char16_t* name = attrText(u"name");
        if (log)
            log->push_back(name ? name : u"?");
        // Runs before the consumes check, so the callback can still change the command or the
        // list.
        if (onCommand)
            onCommand(*cmd);
        for (const std::u16string& c : consumes)
            if (cmd->is(c.c_str()))
                return true;
        return uiObject::command(cmd);
    }

    bool onMouse(float fx, float fy, int type, int buttons) override
    {
        mice.push_back({fx, fy, type, buttons});
        return answersMouse;
    }

    void resized(bool sizeChanged) override
    {
        resizes.push_back(sizeChanged);
        uiObject::resized(sizeChanged);
    }

    void notify(const char16_t* event, uiObject* sender) override
    {
        notes.push_back(event);
        senders.push_back(sender);
        uiObject::notify(event, sender);
    }

    void repaintChild(uiObject* child) override
    {
        ++repaints;
        uiObject::repaintChild(child);
    }

    struct Mouse {
        float fx, fy;
        int type, buttons;
    };

    // Not owned and may be null; probes sharing one log record their names in the order commands
    // reach them.
    std::vector<std::u16string>* log;
    std::vector<std::u16string> consumes;
    std::function<void(uiCmd&)> onCommand;
    bool answersMouse = true;
    std::vector<Mouse> mice;
    std::vector<bool> resizes;
    // Entry i here belongs to entry i of senders.
    std::vector<std::u16string> notes;
    std::vector<uiObject*> senders;
    int repaints = 0;
};

} // namespace vtest
