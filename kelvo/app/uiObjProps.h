#pragma once

#include "framework/extras/vListView.h"
#include "kelvo/app/forward.h"

struct xmlAttr;

// A row of the property list: one attribute, its name drawn left and its value right. Storing a
// text in the row writes the attribute.
class uiObjProp : public vwin::vListViewItem {
public:
    // A top-level row of `list` (borrowed), 20 pixels high; `attribute` is borrowed from its
    // object, which outlives the row.
    uiObjProp(vwin::vListView* list, xmlAttr* attribute);

    void setText(const char16_t* text) override;
    void paint(vwin::vPainter& p, const vwin::vRect& band) override;

    xmlAttr* attribute;
};

// The inspector's property list "Properties": a window of its own with one editable row for
// every attribute of the object it shows. Editing a row in place and pressing Return writes the
// attribute and tells "edited" (row).
class uiObjProps : public vwin::vListView {
public:
    uiObjProps();
    ~uiObjProps() override;

    void resizeEvent(int w, int h) override;

    // Shows the attributes of `object` (borrowed; null shows nothing); their number.
    int showObject(uiObject* object);
    uiObject* object() const { return _object; }

private:
    uiObject* _object = nullptr;
};
