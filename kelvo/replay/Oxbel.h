#pragma once

#include "kelvo/app/uiObject.h"

// A placeholder box of a panel ("Oxbel", "uiVideo"): while its panel is active it lends its box
// to one replay object, found by the name in "ref", so the one video window appears at the place
// of whichever panel is on screen. The replay objects are searched in the whole tree, a plug-in
// object first ("OxbelDirect"), then one that drives the replay host ("OxbelCore2"), then the DV
// panel ("uiVideoCore").
//
// Attributes: reads "ref", "active" (at "builded"), "cmd" and "control"; writes "uix", "uiy",
// "uiwidth", "uiheight", "uishow", "cmd" and "control" into its target. Main thread only.
class Oxbel : public uiObject {
public:
    Oxbel(uiObject* parent, const char16_t* attributes);
    ~Oxbel() override;

    // "activate" lends the box, "deactivate" takes it back at the target's next update; while
    // active "keydown" goes to the target and nothing else is handled or passed on.
    bool command(uiCmd* cmd) override;
    // Any while it has objects below it: when active it keeps every command from them.
    const uiCmdList* commandsTaken() const override;
    void update(const uiUpdate& u) override;
    // While active the target is painted after the box's own children.
    int paint(vwin::vPainter& painter) override;
    // A new box is lent again while active.
    void resized(bool sizeChanged) override;
    const char16_t* className() const override { return u"Oxbel"; }
    bool isA(const char16_t* name) const override;

    bool isActive() const { return _active; }
    // The object served (borrowed: an object of the tree); null until one was found.
    uiObject* target() const { return _target; }

private:
    void activate();
    void deactivate();
    // Looks the target up again; null when the tree has none of that name.
    uiObject* findTarget();
    // The box and its visibility into the target, then an empty update there.
    void lend(bool withCommand);

    bool _active = false;
    // Borrowed; looked up again at each activation and resize.
    uiObject* _target = nullptr;
};
