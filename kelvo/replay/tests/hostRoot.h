#pragma once

// The layout's root and the client's main window in one, as the client's main window is: it runs
// what other threads hand to the tree, and records every command that reaches it, from any
// thread. Tests make it the main window (uiSetMainWindow) and pump its messages.

#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiMainThread.h"
#include "kelvo/app/uiWidget.h"
#include "kelvo/scoring/tests/recorder.h"

#include <mutex>
#include <string>
#include <vector>

namespace vtest {

class HostRoot : public uiWidget {
public:
    HostRoot() : uiWidget(nullptr, u"") {}
    ~HostRoot() override { endChildren(); }

    // Deletes the objects below. They may report from their own threads until they end: they end
    // while this root, and what it records, is whole.
    void endChildren()
    {
        while (xmlNode* child = children.pop()) {
            child->parent = nullptr;
            if (!child->noAutoDelete())
                delete child;
        }
    }

    bool command(uiCmd* cmd) override
    {
        if (handedOff(cmd))
            return true;
        if (!cmd)
            return false;
        {
            std::lock_guard<std::mutex> guard(_lock);
            _reached.push_back(joined(*cmd));
        }
        return uiWidget::command(cmd);
    }
    bool userEvent(int n, WPARAM wParam, LPARAM lParam) override
    {
        return uiRunPosted(this, static_cast<UINT>(n), wParam, lParam);
    }

    std::vector<std::u16string> reached()
    {
        std::lock_guard<std::mutex> guard(_lock);
        return _reached;
    }
    // Whether a command beginning with `start` ("name|arg|...") has reached the root.
    bool hasReached(const std::u16string& start)
    {
        for (const std::u16string& r : reached())
            if (r.rfind(start, 0) == 0)
                return true;
        return false;
    }

private:
    std::mutex _lock;
    std::vector<std::u16string> _reached;
};

} // namespace vtest
