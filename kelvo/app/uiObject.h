#pragma once

#include "framework/core/alist.h"
#include "framework/core/str.h"
#include "kelvo/app/forward.h"
#include "kelvo/app/uiCmdName.h"
#include "kelvo/app/xmlNode.h"
#include "platform/types.h"

#include <memory>
#include <typeinfo>
#include <vector>

namespace vwin {
class vPainter;
}

namespace kelvo::app {
class commandIndex;
}

// A layout object: a node of the layout tree with a box on the screen, a visibility, painting,
// mouse input, and a part in the two kinds of traffic that hold the client together. Commands
// (uiCmd) are offered depth-first in document order until one object handles them; updates
// (uiUpdate) pass down the whole tree to lay it out again.
//
// Objects are touched on the main thread only. Any thread may offer a command: off the main
// thread it is copied and posted to the main window, which runs it later in queue order.
//
// Attributes read by every object: "x", "y", "width", "height" (reals: fractions of the parent's
// box, pixels without a parent object), "show" (visible when missing or above 0), "filtertype",
// "name" and "group".
class uiObject : public xmlNode {
public:
    // Attaches itself to `parent` (not owned; may be null) and reads `attributes`, a text of
    // name="value" pairs.
    uiObject(uiObject* parent, const char16_t* attributes);
    ~uiObject() override;

    // Offers the command to this object and its descendants; true when one of them handled it.
    // The caller keeps the command. An override starts with handedOff, so that it never runs off
    // the main thread.
    virtual bool command(uiCmd* cmd);
    // The commands this object's command() acts on beyond what every object does (uiCmdName.h),
    // each by name or by name and subject; any other command it only passes to its children, so
    // the offering passes it by and asks its children itself. Null means the object may act on any
    // command. A class names what its command() and its bases' act on, and only for objects of
    // exactly that class (ownNames): a subclass that overrides command() takes any command until it
    // names its own. The command index reads the answer when it indexes the tree: it must not change
    // while the tree keeps its shape.
    virtual const uiCmdList* commandsTaken() const { return ownNames<uiObject>(noCommands()); }
    // The list of a class whose command() adds nothing to what every object does.
    static const uiCmdList& noCommands();
    // Posts a copy of the command to the main window with this object as the target. Always true;
    // the caller keeps its own command. Off the main thread it waits while the main thread's queue
    // is full (see uiPostToMain).
    virtual bool post(uiCmd* cmd);
    virtual void update(const uiUpdate& u);
    // Paints the visible children in order, later ones on top; answers the number of children.
    virtual int paint(vwin::vPainter& painter);
    virtual void close();
    // The object's own reaction to the pointer at the fractions fx, fy of its box (0 to 1
    // inside; 0 for a box without width or height). Types: 2 press, 3 release.
    virtual bool onMouse(float fx, float fy, int type, int buttons);
    // Recomputes the pixel rectangle; a new size also ends a press.
    virtual void resized(bool sizeChanged);
    virtual const char16_t* className() const { return u"uiObject"; }
    uiObject* asObject() override { return this; }
    // The class itself or one of its layout bases, without regard to case.
    virtual bool isA(const char16_t* name) const;
    virtual bool isVisible() const { return visible; }
    // A pointer event in pixels of the root window's client area; true when handled.
    virtual bool mouse(int x, int y, int type, int buttons);
    // Passes the notification ("created", "clicked", "focus in", "focus out", "picked") up to the
    // root, where it ends. `sender` is not owned.
    virtual void notify(const char16_t* event, uiObject* sender);
    virtual void repaintChild(uiObject* child);
    // Asks the nearest enclosing window to redraw.
    virtual void invalidate();

    // The parent as a layout object, or null.
    uiObject* parentObject() const;
    // The topmost ancestor when it is a layout object.
    uiObject* rootObject();
    // From the box: left and top rounded, right and bottom one past the integer size.
    RECT rect() const;
    // Reads name="value" pairs into the attributes.
    void parseAttributes(const char16_t* text);
    // The last object in pre-order, among this one and its descendants, whose "name" equals
    // `name` (an empty name matches all) and which is an `className` (empty: any class).
    uiObject* find(const char16_t* name, const char16_t* className);
    // Appends every such object, in pre-order; answers how many were appended.
    int findAll(vcore::alist<uiObject>& list, const char16_t* name, const char16_t* className);
    // The deepest and, among siblings, the last visible object under the point.
    uiObject* hitTest(double px, double py);

    // The box in pixels of the root window's client area, between updates.
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    // The pixel rectangle of the box, as rect() gives it at the last layout.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool visible = false;
    // Between a press and a release that the object handled.
    bool pressed = false;
    // 1 while the pointer is inside the box with a button held.
    int active = 0;

protected:
    // `names` for an object of exactly the class T, else null (see commandsTaken).
    template <typename T>
    const uiCmdList* ownNames(const uiCmdList& names) const
    {
        return typeid(*this) == typeid(T) ? &names : nullptr;
    }

    // Off the main thread: posts a copy of the command to the main window with this object as
    // the target, waiting while the main thread's queue is full (see uiPostToMain), and answers
    // true, and the caller answers true at once. On the main thread: false.
    bool handedOff(uiCmd* cmd);

private:
    friend class kelvo::app::commandIndex;

    bool contains(double px, double py) const;
    bool showHideRaise(uiCmd* cmd);
    void showGroup(const vcore::str& group, const vcore::str& name);
    bool offerToChildren(uiCmd* cmd);
    bool offerToChildrenHere(uiCmd* cmd);
    // Asks the children from `first` on, each in turn.
    bool offerToEachChild(uiCmd* cmd, uint32_t first);
    // Asks only the descendants the index names for the command.
    bool offerToTakers(uiCmd* cmd, kelvo::app::commandIndex& index, const std::vector<uint32_t>& takers);

    // Where the command index of this object's tree holds it, as of the index's making: its
    // position in pre-order, the position after its last descendant, and its slot among its
    // parent's children.
    uint32_t _indexPosition = 0;
    uint32_t _indexEnd = 0;
    uint32_t _indexSlot = 0;
    // The index of the tree this object heads; made at the first offering that needs it.
    std::unique_ptr<kelvo::app::commandIndex> _commandIndex;
};
