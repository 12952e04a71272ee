#include "kelvo/app/uiObject.h"

#include "kelvo/app/internal/commandIndex.h"
#include "kelvo/app/internal/numbers.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiUpdate.h"

namespace {

bool sameText(const char16_t* a, const char16_t* b)
{
    return vcore::str::compareI(a ? a : u"", b ? b : u"") == 0;
}

double realAttr(const xmlNode& node, const char16_t* name)
{
    xmlAttr* attr = node.findAttr(name);
    return attr ? attr->value.getF() : 0.0;
}

} // namespace

uiObject::uiObject(uiObject* parentObject, const char16_t* attributes)
    : xmlNode(parentObject, u"uiObject")
{
    parseAttributes(attributes);
}

uiObject::~uiObject() = default;

// The base of update: every layout attribute is read again, so one update from the root lays out
// the whole tree top-down.
void uiObject::update(const uiUpdate& u)
{
    const double oldX = x;
    const double oldY = y;
    const double oldWidth = width;
    const double oldHeight = height;

    const char16_t* filter = attrText(u"filtertype");
    if (filter && *filter) {
        xmlNode* top = root();
        if (auto* rootObj = dynamic_cast<uiObject*>(top)) {
            uiCmd check(vcore::str(u"zav_check_type"));
            check.addArg(filter);
            setAttr(u"show", rootObj->command(&check) ? u"1" : u"0");
        }
    }

    x = realAttr(*this, u"x");
    y = realAttr(*this, u"y");
    width = realAttr(*this, u"width");
    height = realAttr(*this, u"height");
    vcore::str show;
    visible = !getAttr(u"show", show) || kelvo::app::readInt(show.getWCStr()) > 0;

    if (uiObject* p = parentObject()) {
        x = p->x + x * p->width;
        y = p->y + y * p->height;
        width *= p->width;
        height *= p->height;
    }

    const bool builded = u.compareI(u"builded") == 0;
    if (!builded) {
        for (uint32_t i = 0; i < children.count(); ++i)
            if (uiObject* child = children[i] ? children[i]->asObject() : nullptr)
                child->update(u);
    }

    const bool sizeChanged =
        builded || u.compareI(u"resized") == 0 || width != oldWidth || height != oldHeight;
    const bool moved = x != oldX || y != oldY;
    if (sizeChanged || moved)
        resized(sizeChanged);
    changed = false;
}

int uiObject::paint(vwin::vPainter& painter)
{
    const uint32_t n = children.count();
    for (uint32_t i = 0; i < children.count(); ++i) {
        uiObject* child = children[i] ? children[i]->asObject() : nullptr;
        if (child && child->isVisible())
            child->paint(painter);
    }
    return static_cast<int>(n);
}

void uiObject::close()
{
    for (uint32_t i = 0; i < children.count(); ++i)
        if (auto* child = dynamic_cast<uiObject*>(children[i]))
            child->close();
}

bool uiObject::onMouse(float, float, int, int)
{
    return false;
}

void uiObject::resized(bool sizeChanged)
{
    const RECT r = rect();
    left = r.left;
    top = r.top;
    right = r.right;
    bottom = r.bottom;
    if (sizeChanged)
        pressed = false;
}

bool uiObject::isA(const char16_t* name) const
{
    return sameText(name, u"uiObject");
}

void uiObject::notify(const char16_t* event, uiObject* sender)
{
    if (uiObject* p = parentObject())
        p->notify(event, sender);
}

void uiObject::repaintChild(uiObject*)
{
    if (uiObject* p = parentObject())
        p->repaintChild(this);
}

void uiObject::invalidate()
{
    if (uiObject* p = parentObject())
        p->repaintChild(this);
}

uiObject* uiObject::parentObject() const
{
    return parent ? parent->asObject() : nullptr;
}

uiObject* uiObject::rootObject()
{
    xmlNode* top = root();
    return top ? top->asObject() : nullptr;
}

RECT uiObject::rect() const
{
    using kelvo::app::addClamped;
    using kelvo::app::toInt32;
    RECT r{};
    r.left = toInt32(x + 0.5);
    r.top = toInt32(y + 0.5);
    r.right = addClamped(addClamped(r.left, toInt32(width)), 1);
    r.bottom = addClamped(addClamped(r.top, toInt32(height)), 1);
    return r;
}

void uiObject::parseAttributes(const char16_t* text)
{
    if (!text)
        return;
    vcore::str name;
    vcore::str value;
    bool inValue = false;
    bool inQuotes = false;
    for (const char16_t* p = text; *p; ++p) {
        const char16_t c = *p;
        if (inQuotes) {
            if (c == u'"') {
                setAttr(name.getWCStr(), value.getWCStr());
                name.clear();
                value.clear();
                inQuotes = inValue = false;
            } else {
                value.appendChar(c);
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        if (c == u'=')
            inValue = true;
        else if (c == u'"')
            inQuotes = true;
        else if (inValue)
            value.appendChar(c);
        else
            name.appendChar(c);
    }
}

namespace {

bool matches(uiObject& object, const char16_t* name, const char16_t* className)
{
    if (name && *name) {
        // An object without a name is found only by the empty name.
        const char16_t* own = object.attrText(u"name");
        if (!own || !sameText(own, name))
            return false;
    }
    return !className || !*className || object.isA(className);
}

// Pre-order through every node below `node`, layout objects or not.
template <typename Visit>
void walk(xmlNode* node, Visit&& visit)
{
    if (auto* object = dynamic_cast<uiObject*>(node))
        visit(*object);
    for (uint32_t i = 0; i < node->children.count(); ++i)
        walk(node->children[i], visit);
}

} // namespace

uiObject* uiObject::find(const char16_t* name, const char16_t* className)
{
    uiObject* found = nullptr;
    walk(this, [&](uiObject& object) {
        if (matches(object, name, className))
            found = &object;
    });
    return found;
}

int uiObject::findAll(vcore::alist<uiObject>& list, const char16_t* name, const char16_t* className)
{
    int n = 0;
    walk(this, [&](uiObject& object) {
        if (matches(object, name, className) && list.add(&object))
            ++n;
    });
    return n;
}

bool uiObject::contains(double px, double py) const
{
    return px >= x && py >= y && px < x + width && py < y + height;
}

uiObject* uiObject::hitTest(double px, double py)
{
    uiObject* found = contains(px, py) ? this : nullptr;
    for (uint32_t i = 0; i < children.count(); ++i) {
        auto* child = dynamic_cast<uiObject*>(children[i]);
        if (!child || !child->isVisible())
            continue;
        if (uiObject* hit = child->hitTest(px, py))
            found = hit;
    }
    return found;
}
