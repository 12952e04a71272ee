#pragma once

#include "framework/core/alist.h"
#include "framework/core/str.h"
#include "framework/core/var.h"

#include <cstdint>

class uiObject;

// One attribute of a layout element: its name and its value as text.
struct xmlAttr {
    vcore::str name;
    vcore::var value;
};

// An element of a layout file with its attributes and children, and the base of every layout
// object. Attribute names are compared without regard to case everywhere; one name may occur
// more than once.
//
// A node owns its children: its destructor deletes them, last first, except those that answer
// true to noAutoDelete; those live on without a parent.
class xmlNode {
public:
    // Appends itself to the children of `parent` (not owned; may be null).
    xmlNode(xmlNode* parent, const char16_t* tag);
    xmlNode(const xmlNode&) = delete;
    xmlNode& operator=(const xmlNode&) = delete;
    virtual ~xmlNode();

    // Appends a new attribute even when the name exists; false only when the list cannot grow.
    virtual bool addAttr(const vcore::str& name, const char16_t* value);
    // Replaces the value of the first attribute of that name, or appends one. `changed` is set
    // only when the text really differs (compared exactly). Always true.
    virtual bool setAttr(const char16_t* name, const char16_t* value);
    // "%d".
    virtual bool setAttr(const char16_t* name, int value);
    // "%.5f".
    virtual bool setAttr(const char16_t* name, double value);
    // The values of every attribute of that name, joined without a separator; true when at least
    // one was found.
    virtual bool getAttr(const char16_t* name, vcore::str& out);
    // True keeps the node alive when its parent is destroyed.
    virtual bool noAutoDelete() { return false; }
    // The node as a layout object, null for a plain element: the tree's walks ask every node
    // this, far more cheaply than a dynamic cast.
    virtual uiObject* asObject() { return nullptr; }

    // The first attribute of that name; a null name finds the one with the empty name, which
    // holds the element's text.
    xmlAttr* findAttr(const char16_t* name) const;
    // The value as text (valid until the attribute changes), or null when missing.
    const char16_t* attrText(const char16_t* name) const;
    // The value through the variant's integer conversion; 0 when missing.
    int attrInt(const char16_t* name) const;
    // The same for a node that may be null: null and 0.
    static const char16_t* attrText(const xmlNode* node, const char16_t* name);
    static int attrInt(const xmlNode* node, const char16_t* name);
    // The topmost ancestor; the node itself without a parent.
    xmlNode* root();

    // Counts the changes to the shape of every tree of the process: a node made or destroyed, a
    // child moved among its siblings. What was derived from the shape at one count (the command
    // index of the layout objects) holds until the count moves on. Whoever changes `children`
    // other than through construction and destruction calls shapeChanged.
    static uint32_t shapeVersion();
    static void shapeChanged();

    // The element name. Layout objects start as "uiObject"; the registry sets the name written in
    // the layout.
    vcore::str tag;
    // Fixed at construction; cleared when the parent is destroyed and this node survives it.
    xmlNode* parent;
    // In document order; owned as said above. Edits other than a node's own construction and
    // destruction are followed by shapeChanged.
    vcore::alist<xmlNode> children;
    // Owned, in the order they were added.
    vcore::alist<xmlAttr> attributes;
    // Set by every change of an attribute; layout objects clear it on each update.
    bool changed = false;

    // Counts the changes of the attributes through addAttr and setAttr, never cleared: what was
    // read from the attributes at one count holds until the count moves on.
    uint32_t attrVersion() const { return _attrVersion; }

private:
    uint32_t _attrVersion = 0;
};
