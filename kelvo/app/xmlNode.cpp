/*
 * Holds the element tree behind the layouts: a node links itself into its parent's list when it is
 * made, unlinks itself when destroyed, and keeps its attributes as text. Two counters tell readers
 * when derived data is stale, one for the shape of all trees and one for each node's attributes.
 * The number forms of setAttr end in the text form, which falls back to addAttr for a new name, so
 * both counters move in few places.
 */
#include "kelvo/app/xmlNode.h"

#include <atomic>

namespace {

// Any thread may build a tree; a change seen from another tree's thread only makes that thread
// derive its own tree's shape again.
std::atomic<uint32_t> shapeCount{0};

bool sameName(const vcore::str& a, const char16_t* b)
{
    return vcore::str::compareI(a.getWCStr(), b ? b : u"") == 0;
}

} // namespace

xmlNode::xmlNode(xmlNode* parentNode, const char16_t* tagName)
    : tag(tagName), parent(parentNode), children(16, false), attributes(16, true)
{
    if (parent)
        parent->children.add(this);
    shapeChanged();
}

xmlNode::~xmlNode()
{
    // Moved before the first child goes, so that whatever was derived from the shape is already
    // stale while the children are destroyed.
    shapeChanged();
    // A child is off the list and without a parent before its delete, so its own destructor leaves
    // the list being emptied here alone.
    while (xmlNode* child = children.pop()) {
        // A survivor must not reach back into this node once it is gone.
        child->parent = nullptr;
        if (!child->noAutoDelete())
            delete child;
    }
    // Still set only when the node is deleted on its own; a parent's loop clears it first.
    if (parent)
        parent->children.remove(this);
    // Again once the node is out: a command offered while it went may have looked at the tree.
    shapeChanged();
}

uint32_t xmlNode::shapeVersion()
{
    // Relaxed order is enough: the count publishes no other data.
    return shapeCount.load(std::memory_order_relaxed);
}

void xmlNode::shapeChanged()
{
    shapeCount.fetch_add(1, std::memory_order_relaxed);
}

bool xmlNode::addAttr(const vcore::str& name, const char16_t* value)
{
    auto* attr = new xmlAttr{name, vcore::var(value ? value : u"")};
    if (!attributes.add(attr)) {
        delete attr;
        return false;
    }
    changed = true;
    ++_attrVersion;
    return true;
}

bool xmlNode::setAttr(const char16_t* name, const char16_t* value)
{
    if (!value)
        value = u"";
    xmlAttr* attr = findAttr(name ? name : u"");
    if (!attr) {
        addAttr(vcore::str(name), value);
        return true;
    }
    // Writing the same text again moves neither flag nor version, but "a" over "A" does.
    if (vcore::str::compare(attr->value.getS(), value) != 0) {
        attr->value = value;
        changed = true;
        ++_attrVersion;
    }
    return true;
}

bool xmlNode::setAttr(const char16_t* name, int value)
{
    vcore::str text;
    text.sprintf(u"%d", value);
    // Goes through the virtual text form, so an override of that one sees numbers too.
    return setAttr(name, text.getWCStr());
}

bool xmlNode::setAttr(const char16_t* name, double value)
{
    vcore::str text;
    text.sprintf(u"%.5f", value);
    return setAttr(name, text.getWCStr());
}

bool xmlNode::getAttr(const char16_t* name, vcore::str& out)
{
    out.clear();
    bool found = false;
    for (uint32_t i = 0; i < attributes.count(); ++i) {
        xmlAttr* attr = attributes[i];
        if (!sameName(attr->name, name))
            continue;
        // With two attributes "x" and "y" of one name this gives "xy", where findAttr stops at the
        // first.
        out += attr->value.getS();
        found = true;
    }
    return found;
}

xmlAttr* xmlNode::findAttr(const char16_t* name) const
{
    for (uint32_t i = 0; i < attributes.count(); ++i)
        if (sameName(attributes[i]->name, name))
            return attributes[i];
    return nullptr;
}

const char16_t* xmlNode::attrText(const char16_t* name) const
{
    xmlAttr* attr = findAttr(name);
    return attr ? attr->value.getS() : nullptr;
}

int xmlNode::attrInt(const char16_t* name) const
{
    xmlAttr* attr = findAttr(name);
    return attr ? attr->value.getI() : 0;
}

const char16_t* xmlNode::attrText(const xmlNode* node, const char16_t* name)
{
    return node ? node->attrText(name) : nullptr;
}

int xmlNode::attrInt(const xmlNode* node, const char16_t* name)
{
    return node ? node->attrInt(name) : 0;
}

xmlNode* xmlNode::root()
{
    xmlNode* node = this;
    while (node->parent)
        node = node->parent;
    return node;
}
