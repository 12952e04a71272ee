#pragma once

#include "framework/extras/vListView.h"
#include "kelvo/app/forward.h"

// A row of the object tree: one layout object, shown by its class name and its text.
class uiObjItem : public vwin::vListViewItem {
public:
    // A top-level row of `list` (borrowed), 15 pixels high.
    uiObjItem(vwin::vListView* list, uiObject* object);
    // A child row under `parent` (borrowed; it owns the new row).
    uiObjItem(vwin::vListViewItem* parent, uiObject* object);

    // The class name, and "=" with the attribute "text" when it has a value.
    void refresh();

    // Borrowed: the inspector goes before the tree does.
    uiObject* object = nullptr;
};

// The inspector's object tree "Objects": a read-only window of its own with one row for every
// layout object, children under their parents. A click on a row tells "clicked" (row, x, y) as
// every list does.
class uiObjList : public vwin::vListView {
public:
    uiObjList();

    void resizeEvent(int w, int h) override;

    // A row for the object and, under it, for each of its children that is a layout object;
    // under the row of the object's parent when that has one, else under `parentRow` (null: at
    // the top). Nothing for a null object.
    void addObject(uiObject* object, vwin::vListViewItem* parentRow);
    // The first row showing the object, else null.
    uiObjItem* findItem(uiObject* object);
    using vwin::vListView::findItem;
};
