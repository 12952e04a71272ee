#pragma once

// Which objects of a layout tree take which command. A command is offered depth-first in
// document order, but of a stock layout's several hundred objects only a few dozen ever act on
// any command (buttons, texts, keypads and panels only pass commands on): offering a command only
// to the objects that take it, and straight past those that do not, gives every object the same
// command in the same order as asking all of them.
//
// The index of a tree is its objects in pre-order and, for each command name asked for, the
// positions of the objects that take it: those that name it (uiObject::commandsTaken) and those
// that may take any command. It is made at the first offering after the tree's shape changed
// (xmlNode::shapeVersion), and each name's list when that name is first offered. The commands
// every object acts on itself ("raise", "hide", "show", "showgroup", "uiupdate") are offered to
// every object as before.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class uiCmd;
class uiObject;

namespace kelvo::app {

class commandIndex {
public:
    // Indexes the tree as it is now: `root` and every layout object below it that an offering
    // reaches (those under a plain element are never offered anything).
    explicit commandIndex(uiObject* root);
    commandIndex(const commandIndex&) = delete;
    commandIndex& operator=(const commandIndex&) = delete;

    // The tree has not changed its shape since the index was made.
    bool current() const;
    // The positions, ascending, of the objects below the root that take `cmd`; null for a command
    // every object takes. Valid while the index is current. The answer is kept on the command
    // for the next object that offers it.
    const std::vector<uint32_t>* takers(const uiCmd& cmd);
    // The object at a position.
    uiObject* object(uint32_t position) const { return _order[position]; }

private:
    struct byName {
        std::u16string name; // folded to lower case
        std::vector<uint32_t> takers;
    };

    void visit(uiObject* object, uint32_t slot);
    const std::vector<uint32_t>& listFor(const char16_t* name);

    uint32_t _shape;
    uint64_t _build; // unique among the indexes of this process: a command's kept answer names it
    std::vector<uiObject*> _order;
    std::vector<const char16_t* const*> _taken; // each object's names; null: any command
    // By the folded name's hash; the lists stay where they are, as commands keep their address.
    std::unordered_map<uint64_t, std::vector<std::unique_ptr<byName>>> _names;
};

} // namespace kelvo::app
