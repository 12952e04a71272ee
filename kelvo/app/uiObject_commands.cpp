#include "kelvo/app/uiObject.h"

#include "kelvo/app/internal/commandIndex.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiMainThread.h"
#include "kelvo/app/uiUpdate.h"

#include <algorithm>

namespace {

// Set while this thread offers a command to the children of an object that found the thread
// allowed to run commands: the children's own look at the thread would give the same answer.
thread_local bool offeringHere = false;

} // namespace

// Commands travel depth-first in document order and stop at the first object that handles them,
// so the order of the layout is the order in which objects are asked. An object that only
// observes a command handles it and answers what the base offering answers.
bool uiObject::command(uiCmd* cmd)
{
    if (!cmd)
        return false;
    if (handedOff(cmd))
        return true;
    const uint32_t id = cmd->nameId();
    const bool byName = id == uiCmds::raise.id() || id == uiCmds::hide.id() || id == uiCmds::show.id();
    if (byName && cmd->arg(0).len()) {
        if (showHideRaise(cmd))
            return true;
    } else if (id == uiCmds::showgroup.id()) {
        showGroup(cmd->arg(0), cmd->arg(1));
    } else if (id == uiCmds::uiupdate.id()) {
        update(uiUpdate());
        invalidate();
        return true;
    }
    return offerToChildren(cmd);
}

bool uiObject::handedOff(uiCmd* cmd)
{
    if (offeringHere || uiOnMainThread())
        return false;
    if (cmd)
        uiPostToMain(uiPostedCommand, this, new uiCmd(*cmd));
    return true;
}

bool uiObject::post(uiCmd* cmd)
{
    if (cmd)
        uiPostToMain(uiPostedCommand, this, new uiCmd(*cmd));
    return true;
}

bool uiObject::showHideRaise(uiCmd* cmd)
{
    uiObject* target = find(cmd->arg(0).getWCStr(), u"");
    if (!target)
        return false;
    if (cmd->is(uiCmds::raise) && target->parent) {
        // The last child is painted last and so lies on top.
        vcore::alist<xmlNode>& siblings = target->parent->children;
        siblings.remove(target);
        siblings.add(target);
        xmlNode::shapeChanged();
    }
    target->setAttr(u"show", cmd->is(uiCmds::hide) ? u"0" : u"1");
    target->update(uiUpdate());
    target->invalidate();
    return true;
}

// Only the attributes change here; the screen follows at the next update of those objects.
void uiObject::showGroup(const vcore::str& group, const vcore::str& name)
{
    for (uint32_t i = children.count(); i-- > 0;) {
        xmlNode* child = children[i];
        if (!child)
            continue;
        const char16_t* childGroup = child->attrText(u"group");
        if (!childGroup || group.compareI(childGroup) != 0)
            continue;
        const char16_t* childName = child->attrText(u"name");
        const bool chosen = childName && name.compareI(childName) == 0;
        child->setAttr(u"show", chosen ? u"1" : u"0");
    }
}

bool uiObject::offerToChildren(uiCmd* cmd)
{
    // Only reached past handedOff: this thread may run the command.
    const bool outer = offeringHere;
    offeringHere = true;
    const bool handled = offerToChildrenHere(cmd);
    offeringHere = outer;
    return handled;
}

const uiCmdList& uiObject::noCommands()
{
    static const uiCmdList none;
    return none;
}

bool uiObject::offerToChildrenHere(uiCmd* cmd)
{
    // Most objects that take a command have no children to offer it to.
    if (!children.count())
        return false;
    if (!kelvo::app::commandIndex::used())
        return offerToEachChild(cmd, 0);
    uiObject* top = this;
    while (uiObject* p = top->parentObject())
        top = p;
    if (!top->_commandIndex || !top->_commandIndex->current())
        top->_commandIndex = std::make_unique<kelvo::app::commandIndex>(top);
    kelvo::app::commandIndex& index = *top->_commandIndex;
    if (const std::vector<uint32_t>* takers = index.takers(*cmd))
        return offerToTakers(cmd, index, *takers);
    return offerToEachChild(cmd, 0);
}

bool uiObject::offerToEachChild(uiCmd* cmd, uint32_t first)
{
    // A handler may change the tree; the count is read again on every turn.
    for (uint32_t i = first; i < children.count(); ++i) {
        uiObject* child = children[i] ? children[i]->asObject() : nullptr;
        if (!child)
            continue;
        try {
            if (child->command(cmd))
                return true;
        } catch (...) {
            // A failing handler ends the offering; the command was not handled.
            return false;
        }
    }
    return false;
}

// The children are asked as offerToEachChild asks them, but a child that takes nothing of this
// command is not asked: its own descendants that take it are, in order, and a child with none is
// passed by. Once a handler has changed the tree's shape, the rest of the children are asked each
// in turn, as the tree now stands.
bool uiObject::offerToTakers(uiCmd* cmd, kelvo::app::commandIndex& index, const std::vector<uint32_t>& takers)
{
    const uint32_t shape = xmlNode::shapeVersion();
    auto next = std::upper_bound(takers.begin(), takers.end(), _indexPosition);
    while (next != takers.end() && *next < _indexEnd) {
        uiObject* taker = index.object(*next);
        // The child of this object on the way down to the taker.
        uiObject* child = taker;
        while (child->parent != this)
            child = child->parentObject();
        const uint32_t slot = child->_indexSlot;
        const uint32_t end = child->_indexEnd;
        try {
            if (child == taker ? child->command(cmd) : child->offerToTakers(cmd, index, takers))
                return true;
        } catch (...) {
            return false;
        }
        if (xmlNode::shapeVersion() != shape)
            return offerToEachChild(cmd, slot + 1);
        next = std::lower_bound(next, takers.end(), end);
    }
    return false;
}
