#pragma once

#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiObject.h"

#include <functional>
#include <string>
#include <vector>

namespace vtest {

// A command as it arrived: its name and arguments joined by "|".
inline std::u16string joined(const uiCmd& cmd)
{
    std::u16string out(cmd.getWCStr(), cmd.len());
    for (uint32_t i = 0; i < cmd.argCount(); ++i) {
        out += u'|';
        out.append(cmd.arg(i).getWCStr(), cmd.arg(i).len());
    }
    return out;
}

// A layout object that records the commands offered to it and the commands posted through it,
// and passes the offered ones on to its children as the base does.
class Recorder : public uiObject {
public:
    explicit Recorder(uiObject* parent = nullptr, const char16_t* attributes = u"")
        : uiObject(parent, attributes)
    {
    }

    bool command(uiCmd* cmd) override
    {
        if (handedOff(cmd))
            return true;
        if (cmd)
            commands.push_back(joined(*cmd));
        return uiObject::command(cmd);
    }

    bool post(uiCmd* cmd) override
    {
        if (cmd)
            posts.push_back(joined(*cmd));
        if (onPost)
            onPost();
        return true;
    }

    std::vector<std::u16string> commands;
    std::vector<std::u16string> posts;
    // Runs at each post, to see the tree as it is then.
    std::function<void()> onPost;
};

} // namespace vtest
