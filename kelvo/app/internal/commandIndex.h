#pragma once

// Which objects of a layout tree take which command. A command is offered depth-first in
// document order, but of a stock layout's several hundred objects only a few dozen ever act on
// any command (buttons, texts, keypads and panels only pass commands on), and of a received line
// only the few that act on its code: offering a command only to the objects that take it, and
// straight past those that do not, gives every object that acts on it the same command in the
// same order as asking all of them.
//
// The index of a tree is its objects in pre-order and, for each command name asked for, the
// positions of the objects that take it: those that name it (uiObject::commandsTaken), those that
// name it with a subject its first argument begins with, and those that may take any command. It
// is made at the first offering after the tree's shape changed (xmlNode::shapeVersion), and each
// name's list when that name is first offered. The commands every object acts on itself ("raise",
// "hide", "show", "showgroup", "uiupdate") are offered to every object as before.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class uiCmd;
class uiCmdList;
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
    // every object takes. Valid while the index is current, also while further commands are
    // offered.
    const std::vector<uint32_t>* takers(const uiCmd& cmd);
    // The object at a position.
    uiObject* object(uint32_t position) const { return _order[position]; }

    // Off, every offering asks each object in turn, as if no tree had an index: the plain offering
    // the index must always agree with. On by default.
    static void use(bool on);
    static bool used();

private:
    // Objects that name one subject of a name.
    struct subjectTakers {
        std::u16string subject; // folded to lower case
        std::vector<uint32_t> positions;
    };
    // Who takes one name: `whole` whatever the arguments (the objects that take any command
    // among them); the others by subject, and for each set of subjects a first argument has begun
    // with, the lists merged (bit i: subjects[i]).
    struct byName {
        std::vector<uint32_t> whole;
        std::vector<subjectTakers> subjects;
        std::vector<std::pair<uint64_t, std::unique_ptr<std::vector<uint32_t>>>> merged;
    };

    void visit(uiObject* object, uint32_t slot);
    byName& entryFor(uint32_t nameId);
    const std::vector<uint32_t>& bySubject(byName& entry, const uiCmd& cmd);

    uint32_t _shape;
    std::vector<uiObject*> _order;
    std::vector<const uiCmdList*> _taken; // each object's list; null: any command
    std::vector<uint32_t> _anyTakers; // for the names no object names
    // By name number; entries stay where they are, as offerings keep their lists' addresses.
    std::vector<std::unique_ptr<byName>> _names;
};

} // namespace kelvo::app
