/*
 * Holds one row's text, colours, flags and place in the tree, and draws it. A row is tied to the
 * list's flat array through `_list` and to its parent's children through `_parent`; the destructor
 * leaves both. Setters that change the look ask the list to repaint the row's band, and those that
 * change which rows show also run the list's relayout.
 */
#include "framework/extras/vListViewItem.h"

#include "framework/extras/vListView.h"
#include "framework/win/vPainter.h"
#include "platform/gdi/text.h"

namespace vwin {

namespace {

constexpr int kChildHeight = 15;
constexpr int kIndent = 10;

// The row's list locked for as long as this lives; nothing for a row in no list.
class RowLock {
public:
    explicit RowLock(vListView* list) : _list(list), _held(list && list->lock(-1)) {}
    ~RowLock()
    {
        if (_held)
            _list->unlock();
    }
    RowLock(const RowLock&) = delete;
    RowLock& operator=(const RowLock&) = delete;

private:
    // Kept apart from the row's own `_list`, so the list that was locked is the one unlocked even
    // if the row changes lists meanwhile.
    vListView* _list;
    bool _held;
};

} // namespace

vListViewItem::vListViewItem(vListView* list, const char16_t* text, int height) : _text(text), _height(height)
{
    if (list)
        list->insertItem(this, -1);
}

vListViewItem::vListViewItem(vListViewItem* parent, const char16_t* text) : _text(text), _height(kChildHeight)
{
    if (!parent)
        return;
    if (vListView* list = parent->_list) {
        int at = -1;
        {
            RowLock lock(list);
            // The new row goes behind the parent's whole subtree: a parent at 3 with 2 descendants
            // gives 6. If the parent is not in the array, the row is appended.
            const int parentAt = list->positionOf(parent);
            if (parentAt >= 0)
                at = parentAt + parent->countDescendants() + 1;
        }
        list->insertItem(this, at);
    }
    // Comes after the insertion, as the new row must not be counted among the descendants above.
    // The relayout it triggers then applies the parent's folding to the row.
    parent->addChild(this);
}

vListViewItem::~vListViewItem()
{
    // Each child leaves this row's children as it goes.
    while (vListViewItem* child = _children.object(0)) {
        // Deleting a child that names another parent would not remove it from this array, so it is
        // only dropped.
        if (child->_parent != this) {
            _children.remove(child);
            continue;
        }
        delete child;
    }
    if (_list)
        _list->removeItem(this);
    if (_parent)
        _parent->removeChild(this);
}

void vListViewItem::setText(const char16_t* text)
{
    {
        RowLock lock(_list);
        // Null counts as empty text, and an unchanged text costs no repaint.
        if (_text == (text ? text : u""))
            return;
        _text = text;
    }
    repaint();
}

void vListViewItem::setSecondText(const char16_t* text)
{
    {
        RowLock lock(_list);
        _secondText = text;
    }
    repaint();
}

void vListViewItem::setTextColor(uint32_t color)
{
    _textColor = color;
    repaint();
}

void vListViewItem::setBackgroundColor(uint32_t color)
{
    _backgroundColor = color;
    repaint();
}

void vListViewItem::setShown(bool on)
{
    if (on == _shown)
        return;
    _shown = on;
    // `_visible` and `_top` still describe the old layout, so a row being hidden marks the band it
    // is leaving; relayout deals with the rest.
    repaint();
    relayoutList();
}

bool vListViewItem::setSelected(bool on)
{
    {
        RowLock lock(_list);
        if (_selected == on)
            return false;
        _selected = on;
    }
    repaint();
    return true;
}

bool vListViewItem::setExpanded(bool on)
{
    {
        RowLock lock(_list);
        if (_expanded == on)
            return false;
        _expanded = on;
    }
    // The marker changes shape even when relayout finds no row to move, so the band is marked
    // separately.
    repaint();
    relayoutList();
    return true;
}

bool vListViewItem::addChild(vListViewItem* row)
{
    if (!row || row == this)
        return false;
    // A row has one parent at a time. Only the tree link changes here; its position in the flat
    // array stays as it was.
    if (row->_parent)
        row->_parent->removeChild(row);
    {
        RowLock lock(_list);
        _children.add(row);
        row->_parent = this;
    }
    relayoutList();
    return true;
}

// The row is not deleted and keeps its place in the list, where it now counts as top-level.
bool vListViewItem::removeChild(vListViewItem* row)
{
    bool removed;
    {
        RowLock lock(_list);
        if (row && row->_parent == this)
            row->_parent = nullptr;
        removed = _children.remove(row);
    }
    if (removed)
        relayoutList();
    return removed;
}

void vListViewItem::relayoutList()
{
    if (_list)
        _list->relayout();
}

void vListViewItem::repaint()
{
    vListView* list = _list;
    if (!list || !_visible || _height <= 0)
        return;
    // Tops are content coordinates, and adding the origin turns them into view coordinates: a top
    // of 130 with an origin of -100 is 30.
    list->invalidate(list->origin.x, list->origin.y + _top, list->contentsWidth(), _height);
}

int vListViewItem::countDescendants() const
{
    int n = 0;
    // Counts every level: two children, one of them with three of its own, make 5.
    for (uint32_t i = 0; i < _children.count(); ++i)
        n += 1 + _children[i]->countDescendants();
    return n;
}

int vListViewItem::depth() const
{
    int n = 0;
    for (const vListViewItem* p = _parent; p; p = p->_parent)
        ++n;
    return n;
}

void vListViewItem::paint(vPainter& p, const vRect& band)
{
    vListView* list = _list;
    if (!list || _height <= 0 || !_visible)
        return;
    // A colour of 0 means none of its own: such a row takes the list's erase colour here and the
    // list's text colour below.
    uint32_t fill = _selected ? list->selectionColor() : (_backgroundColor ? _backgroundColor : list->eraseColor());
    p.fillRect(band, fill);
    // In the multiple modes the current row need not be selected, so it gets a frame in the
    // inverse of the background: 0x000000 on 0xFFFFFF.
    if (list->currentItem() == this && list->selectionMode >= 2)
        p.drawRect(band, ~list->eraseColor() & 0xFFFFFF);
    const uint32_t ink = _textColor ? _textColor : (_selected ? list->selectedTextColor() : list->textColor());
    p.setColor(ink);

    // Depth 0 starts 10 pixels in and depth 2 starts 30 in, which leaves space to the left for the
    // marker.
    int x = band.left + kIndent + kIndent * depth();
    if (_children.count()) {
        // The marker: hollow while the children show, filled while they are folded away.
        _openerX = x - 9;
        const int y = band.top + (band.height() - 4) / 2;
        if (_expanded)
            p.drawEllipse(x - 9, y, 4, 4, ink);
        else
            p.fillEllipse(x - 9, y, 4, 4, ink);
    }
    if (_icon.initialized() && band.height() > 2 && band.width() > 2) {
        const int iw = _icon.width();
        const int ih = _icon.height();
        p.drawPixmap(x, band.top + (band.height() - ih) / 2, iw, ih, _icon, 0, 0);
        x += iw + 2;
    }
    vRect text(x, band.top, band.right - x, band.height());
    if (text.width() <= 2 || text.height() <= 2)
        return;
    if (_text.len())
        p.drawText(text, DT_LEFT | DT_VCENTER | DT_SINGLELINE, _text);
    // Shares the rectangle with the main text and is drawn after it, so two long texts overlap
    // with this one on top.
    if (_secondText.len())
        p.drawText(text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE, _secondText);
}

void vListViewItem::mouseEvent(vMouseEvent&)
{
}

void vListViewItem::keyEvent(vKeyEvent&)
{
}

// Compares code units, so case matters: "B" (0x42) comes before "a" (0x61), and a prefix before
// the longer text. The column is not used.
int vListViewItem::compare(vListViewItem* other, int)
{
    if (!other)
        return 1;
    const char16_t* a = _text.getWCStr() ? _text.getWCStr() : u"";
    const char16_t* b = other->_text.getWCStr() ? other->_text.getWCStr() : u"";
    for (;; ++a, ++b) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (!*a)
            return 0;
    }
}

vListViewItem* vListViewItem::clone()
{
    RowLock lock(_list);
    // Copies the text and height, not the colours, second text or children. The cast picks the
    // list constructor, as a bare nullptr would fit both; the new row is in no list and belongs to
    // the caller.
    return new vListViewItem(static_cast<vListView*>(nullptr), _text, _height);
}

} // namespace vwin
