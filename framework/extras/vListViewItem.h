#pragma once

#include "framework/core/alist.h"
#include "framework/core/export.h"
#include "framework/core/str.h"
#include "framework/win/vPixmap.h"
#include "framework/win/vRect.h"

#include <cstdint>

namespace vwin {

class vKeyEvent;
class vListView;
class vMouseEvent;
class vPainter;

// One row of a list view: a main text drawn left, a second text drawn right, an optional icon,
// and child rows that expand and collapse under it. A row owns its children. Its fields are
// guarded by its list's lock, so rows may be changed from other threads.
class V_EXPORT vListViewItem {
public:
    // A top-level row `height` pixels high, appended to `list` when one is given (borrowed:
    // the list keeps the row in its array, the row removes itself when it goes).
    vListViewItem(vListView* list, const char16_t* text, int height);
    // A child row 15 pixels high, right after the parent's last descendant; the parent (which
    // must not be null) owns it.
    vListViewItem(vListViewItem* parent, const char16_t* text);
    vListViewItem(const vListViewItem&) = delete;
    vListViewItem& operator=(const vListViewItem&) = delete;
    // Deletes the children, then leaves the list and the parent.
    virtual ~vListViewItem();

    // Stores a different text and repaints the row.
    virtual void setText(const char16_t* text);
    // Paints the row into its band (content coordinates).
    virtual void paint(vPainter& p, const vRect& band);
    // Events on the row, y relative to the row's top; nothing here.
    virtual void mouseEvent(vMouseEvent& e);
    virtual void keyEvent(vKeyEvent& e);
    // The main texts, unit by unit: -1, 0 or 1. The column means nothing to a plain row.
    virtual int compare(vListViewItem* other, int column);
    // A new top-level row with the same main text and height, in no list yet: the caller
    // inserts it where it wants it and owns it until then.
    virtual vListViewItem* clone();

    // True on a change; a change repaints the row, an expansion lays the list out anew.
    bool setSelected(bool on);
    bool setExpanded(bool on);
    // Adopts `row` (taken from its previous parent); false for null or the row itself.
    bool addChild(vListViewItem* row);
    // True when the row was a child.
    bool removeChild(vListViewItem* row);
    // Invalidates the row's band when it shows.
    void repaint();
    // Children, grandchildren and so on.
    int countDescendants() const;

    vListView* list() const { return _list; }
    int index() const { return _index; }
    const vcore::str& text() const { return _text; }
    const vcore::str& secondText() const { return _secondText; }
    void setSecondText(const char16_t* text);
    vPixmap& icon() { return _icon; }
    uint32_t textColor() const { return _textColor; }
    void setTextColor(uint32_t color);
    uint32_t backgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(uint32_t color);
    int top() const { return _top; }
    int height() const { return _height; }
    int openerX() const { return _openerX; }
    bool isSelected() const { return _selected; }
    bool isExpanded() const { return _expanded; }
    bool isShown() const { return _shown; }
    // Hidden rows keep their place; the list lays itself out anew.
    void setShown(bool on);
    bool isVisible() const { return _visible; }
    vListViewItem* parent() const { return _parent; }
    const vcore::alist<vListViewItem>& children() const { return _children; }
    // Ancestors up to the top.
    int depth() const;

protected:
    vListView* _list = nullptr;
    int _index = -1;
    vcore::str _text;
    vcore::str _secondText;
    vPixmap _icon;
    uint32_t _textColor = 0;
    uint32_t _backgroundColor = 0;
    int _top = 0;
    int _height = 0;
    int _openerX = -1;
    bool _selected = false;
    bool _expanded = true;
    bool _shown = true;
    bool _visible = true;
    vListViewItem* _parent = nullptr;
    vcore::alist<vListViewItem> _children{4, false}; // deleted by hand: each child leaves the list itself

private:
    friend class vListView;
    void relayoutList();
};

} // namespace vwin
