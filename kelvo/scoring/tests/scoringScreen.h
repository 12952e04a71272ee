#pragma once

// The scoring widgets' test screen: a real layout window on the offscreen platform whose root
// stands in for the screen controller. It records the commands the widgets send to it, answers
// the controller's role questions, and gives the widgets the controller's commands. Touches go
// through the window system's inbound path, as a user's would.

#include "framework/win/vPixmap.h"
#include "kelvo/app/kelvoClasses.h"
#include "kelvo/app/tests/screenInput.h"
#include "kelvo/app/uiClasses.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/app/uiWidget.h"
#include "kelvo/scoring/tests/recorder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vtest {

// The root of the test layout in place of the controller.
class ControllerStandIn : public uiWidget {
public:
    ControllerStandIn() : uiWidget(nullptr, u"") {}

    bool command(uiCmd* cmd) override
    {
        if (handedOff(cmd))
            return true;
        if (!cmd)
            return false;
        // The questions the controller answers through the command's result.
        if (cmd->is(u"zav_check_type")) {
            const vcore::str& what = cmd->arg(0);
            if (what.compareI(u"judge") == 0)
                return judge;
            if (what.compareI(u"referee") == 0)
                return referee;
            if (what.compareI(u"!referee") == 0)
                return !referee;
            return false;
        }
        if (cmd->is(u"zav_check_dance"))
            return dance;
        sent.push_back(joined(*cmd));
        return uiWidget::command(cmd);
    }

    // Posted commands run at once, as the main window would run them after the current one.
    bool post(uiCmd* cmd) override
    {
        if (cmd) {
            posted.push_back(joined(*cmd));
            uiCmd copy(*cmd);
            uiWidget::command(&copy);
        }
        return true;
    }

    // Gives the command to the tree as the controller does, without recording it as sent.
    void give(uiCmd& cmd) { uiWidget::command(&cmd); }

    bool judge = false;
    bool referee = false;
    bool dance = false;
    // What the widgets sent to the root, as "name|arg|arg".
    std::vector<std::u16string> sent;
    std::vector<std::u16string> posted;
};

// A shown window of the given client size, its root the controller's stand-in.
class ScoringScreen {
public:
    explicit ScoringScreen(int w = 800, int h = 600) : width(w), height(h)
    {
        if (!uiFindClass(u"uiScoreElements")) {
            kelvoUseClassTable();
            uiRegisterClasses();
        }
        root = std::make_unique<ControllerStandIn>();
        root->setGeometry(100, 100, w, h);
        root->show();
        vtest::pumpScreenUntil([this] { return IsWindowVisible(root->winId()) != FALSE; });
    }

    // Makes an element as the layout reader does: through the registry without attributes, then
    // its attributes, its text content when given, and "builded" at its end tag. Owned by the
    // tree.
    template <typename T>
    T* add(const char16_t* element, const char16_t* attributes, const char16_t* content = nullptr,
           uiObject* parent = nullptr)
    {
        uiObject* made = uiCreateObject(element, parent ? parent : root.get(), u"");
        if (!made)
            return nullptr;
        made->parseAttributes(attributes);
        if (content)
            made->addAttr(vcore::str(), content);
        made->update(uiUpdate(u"builded"));
        return dynamic_cast<T*>(made);
    }

    // The whole layout is read: every object takes its place.
    void complete() { root->update(uiUpdate(u"completed")); }

    // A command of the controller: the name, then each argument as given (blanks kept).
    void give(std::initializer_list<const char16_t*> words)
    {
        auto it = words.begin();
        uiCmd cmd{vcore::str(*it)};
        for (++it; it != words.end(); ++it)
            cmd.addArg(*it);
        root->give(cmd);
    }

    POINT at(int x, int y) const { return vtest::onScreen(root->winId(), x, y); }
    void tap(int x, int y) { vtest::click(at(x, y)); }

    // What the tree paints, on a picture of the window's size.
    vwin::vPixmap picture()
    {
        vwin::vPixmap surface(width, height);
        surface.fill(0xFF000000);
        root->uiObject::paint(surface);
        return surface;
    }

    // The commands sent since the last call, and forgets them.
    std::vector<std::u16string> takeSent()
    {
        std::vector<std::u16string> out;
        out.swap(root->sent);
        return out;
    }

    int width;
    int height;
    std::unique_ptr<ControllerStandIn> root;
};

} // namespace vtest
