/*
 * Lends this box's rectangle to a replay object elsewhere in the tree, found by name. Activation
 * looks the target up and writes its place, visibility, command and control; deactivation takes
 * visibility and control back. While active, the box hands the target its key presses and paints
 * it, and a resize passes on the new place.
 */
#include "kelvo/replay/Oxbel.h"

#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiUpdate.h"

#include <initializer_list>

Oxbel::Oxbel(uiObject* parent, const char16_t* attributes) : uiObject(parent, attributes) {}

// The target belongs to the tree.
Oxbel::~Oxbel() = default;

bool Oxbel::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"Oxbel") == 0 || uiObject::isA(name);
}

// Activation answers false, so every box of the panel hears it.
bool Oxbel::command(uiCmd* cmd)
{
    if (!cmd)
        return false;
    if (handedOff(cmd))
        return true;
    if (cmd->is(uiCmds::activate)) {
        activate();
        return false;
    }
    if (cmd->is(uiCmds::deactivate)) {
        deactivate();
        return false;
    }
    // Only an inactive box falls back to the base class; an active one answers false to what it
    // doesn't handle.
    if (!_active)
        return uiObject::command(cmd);
    if (cmd->is(uiCmds::keydown) && _target)
        return _target->command(cmd);
    return false;
}

const uiCmdList* Oxbel::commandsTaken() const
{
    for (uint32_t i = 0; i < children.count(); ++i)
        if (children[i] && children[i]->asObject())
            return nullptr;
    static const uiCmdList taken{{uiCmds::activate}, {uiCmds::deactivate}, {uiCmds::keydown}};
    return ownNames<Oxbel>(taken);
}

void Oxbel::update(const uiUpdate& u)
{
    uiObject::update(u);
    if (u.compareI(u"builded") == 0 && (attrInt(u"active") != 0) != _active)
        activate();
}

int Oxbel::paint(vwin::vPainter& painter)
{
    const int n = uiObject::paint(painter);
    if (_active && _target)
        _target->paint(painter);
    return n;
}

void Oxbel::resized(bool sizeChanged)
{
    uiObject::resized(sizeChanged);
    // Looks the target up again, so a box activated before its target existed can still lend its
    // place here.
    if (_active && findTarget())
        lend(false);
}

void Oxbel::activate()
{
    _active = true;
    if (findTarget())
        lend(true);
}

void Oxbel::deactivate()
{
    _active = false;
    if (!_target)
        return;
    _target->setAttr(u"uishow", 0);
    _target->setAttr(u"control", 0);
}

uiObject* Oxbel::findTarget()
{
    const char16_t* ref = attrText(u"ref");
    uiObject* tree = rootObject();
    _target = nullptr;
    // The first class with a match wins, so a name shared by two classes goes to the earlier one.
    for (const char16_t* kind : {u"OxbelDirect", u"OxbelCore2", u"uiVideoCore"}) {
        if (tree && (_target = tree->find(ref ? ref : u"", kind)))
            break;
    }
    return _target;
}

void Oxbel::lend(bool withCommand)
{
    // Needs a target already found. Edges become a size: left 100 and right 740 give a width of
    // 640.
    _target->setAttr(u"uix", left);
    _target->setAttr(u"uiy", top);
    _target->setAttr(u"uiwidth", right - left);
    _target->setAttr(u"uiheight", bottom - top);
    _target->setAttr(u"uishow", u"1");
    if (withCommand) {
        const char16_t* cmd = attrText(u"cmd");
        // A missing cmd is written as empty text, which clears what another box may have left on
        // the same target.
        _target->setAttr(u"cmd", cmd ? cmd : u"");
        _target->setAttr(u"control", attrInt(u"control"));
    }
    _target->update(uiUpdate());
}
