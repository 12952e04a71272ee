#pragma once

#include "framework/core/export.h"
#include "platform/types.h"

namespace vcore {
class str;
}

namespace vwin {

// A key message as a widget's keyEvent sees it; not accepted until the widget says so.
class V_EXPORT vKeyEvent {
public:
    static constexpr int actionKeyDown = 6;
    static constexpr int actionKeyUp = 7;

    // The modifiers (4 Shift, 8 Ctrl, 0x80 Alt) are those of the message being handled.
    vKeyEvent(UINT key, int action, LPARAM lParam);

    UINT key() const { return _key; }
    int action() const { return _action; }
    int state() const { return _state; }
    LPARAM lParam() const { return _lParam; }
    bool accepted() const { return _accepted; }
    void accept() { _accepted = true; }

    // The character the keyboard layout gives for the key, a letter in lower case unless Shift
    // is down; 0 for keys below the space.
    char16_t ascii() const;

    // The key is down as of the message being handled.
    static bool keyDown(int key);
    // "A" to "Z" for the letters and the key's name for the keys of the name table, both true;
    // any other key gives its number and false.
    static bool toString(int key, vcore::str& text);

private:
    UINT _key;
    int _action;
    int _state = 0;
    LPARAM _lParam;
    bool _accepted = false;
};

} // namespace vwin
