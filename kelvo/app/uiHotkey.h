#pragma once

#include "kelvo/app/uiObject.h"

// A key binding: when the key of its "key" attribute is pressed, the command text of its "cmd"
// attribute is given to the root object. It sees keys only inside the active panel, which is
// where the window sends "keydown", and never consumes one.
//
// Layout attributes: "key" (the key's name: "A" to "Z", "F1", "ESCAPE", "RETURN"...; any case),
// "cmd".
class uiHotkey : public uiObject {
public:
    uiHotkey(uiObject* parent, const char16_t* attributes);
    ~uiHotkey() override;

    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    const char16_t* className() const override { return u"uiHotkey"; }
    bool isA(const char16_t* name) const override;
};
