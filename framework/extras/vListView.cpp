/*
 * Keeps the rows in one flat array and lays them out from top to bottom. relayout gives each row
 * its index, top and visibility, and painting, hit testing and navigation rely on those values.
 * insertItem, removeItem and sort change the array but run relayout only while updates are on;
 * setUpdatesEnabled(true) catches up afterwards. Hold takes the list's lock around work on the
 * rows, and signals go out after the block that holds it.
 */
#include "framework/extras/vListView.h"

#include "framework/win/vPainter.h"

#include <algorithm>
#include <climits>

namespace vwin {

vListView::vListView(vWidget* parent, bool readOnly, uint32_t flags) : vView(parent, flags), readOnly(readOnly)
{
    resizeContents(500, 0, true);
    setEraseMode(5);
    invalidate();
}

vListView::~vListView()
{
    // Nothing is laid out or announced while the rows go with the list.
    _updatesDisabled = true;
    deleteEditor();
    deleteRows();
}

void vListView::deleteRows()
{
    Hold lock(*this);
    // Cleared first, so that removeItem, which each row's destructor calls, finds no current row
    // and sends no "currentChanged".
    _current = nullptr;
    // Each row takes itself (and its children) out of the array as it goes.
    while (vListViewItem* row = _rows.object(0)) {
        // The destructor of such a row would not take it out of this array, and the loop would
        // meet the freed pointer again; so it is dropped, not deleted.
        if (row->_list != this) {
            _rows.remove(row);
            continue;
        }
        delete row;
    }
}

void vListView::clear()
{
    // With updates off, the rows go without a "listChanged" or a relayout for each one; a single
    // relayout follows if updates were on before.
    const bool wasOn = !_updatesDisabled;
    _updatesDisabled = true;
    deleteEditor();
    deleteRows();
    if (wasOn)
        setUpdatesEnabled(true);
}

void vListView::setUpdatesEnabled(bool on)
{
    vView::setUpdatesEnabled(on);
    if (!on)
        return;
    relayout();
    invalidate();
}

uint32_t vListView::count()
{
    Hold lock(*this);
    return _rows.count();
}

vListViewItem* vListView::itemAt(int index)
{
    Hold lock(*this);
    return _rows[index];
}

vListViewItem* vListView::currentItem()
{
    Hold lock(*this);
    return _current;
}

int vListView::insertItem(vListViewItem* row, int index)
{
    if (!row)
        return -1;
    // A row lives in one array only: the list it leaves would otherwise keep a row that no
    // longer tells it when it goes.
    if (row->_list && row->_list != this)
        row->_list->removeItem(row);
    {
        Hold lock(*this);
        _rows.insert(row, index < 0 ? _rows.count() : static_cast<uint32_t>(index));
        row->_list = this;
        // No position equals -1, so the next relayout is bound to count this row as changed and
        // repaint.
        row->_index = -1;
    }
    if (!_updatesDisabled) {
        emitSignal(u"listChanged");
        relayout();
    }
    Hold lock(*this);
    return row->_index;
}

bool vListView::removeItem(vListViewItem* row)
{
    if (!row)
        return false;
    bool wasCurrent = false;
    bool removed;
    {
        Hold lock(*this);
        if (_current == row) {
            _current = nullptr;
            wasCurrent = true;
        }
        // An edit of a row that leaves ends with it: Return must not write into a row elsewhere.
        if (_editedRow == row)
            _editedRow = nullptr;
        // Has to come before `_list` is cleared: repaint needs the list and the row's old top to
        // mark the band it leaves.
        row->repaint();
        removed = _rows.remove(row);
        if (removed)
            row->_list = nullptr;
    }
    if (wasCurrent)
        emitSignal(u"currentChanged");
    if (removed && !_updatesDisabled) {
        emitSignal(u"listChanged");
        relayout();
    }
    return removed;
}

void vListView::relayout()
{
    if (_updatesDisabled)
        return;
    int y = 0;
    bool changed = false;
    {
        Hold lock(*this);
        for (uint32_t i = 0; i < _rows.count(); ++i) {
            vListViewItem* row = _rows[i];
            const vListViewItem* parent = row->_parent;
            // The parent's `_visible` must already be settled in this pass, so a parent has to
            // stand before its children in the array. Folding a row thereby hides its whole
            // subtree.
            const bool visible = row->_height > 0 && row->_shown && (!parent || (parent->_expanded && parent->_visible));
            if (row->_index != static_cast<int>(i) || row->_top != y || row->_visible != visible) {
                row->_index = static_cast<int>(i);
                // A hidden row gets a top but takes no space: heights 20, 15 (hidden) and 20 give
                // tops 0, 20 and 20 and a content height of 40.
                row->_top = y;
                row->_visible = visible;
                changed = true;
            }
            if (visible)
                y += row->_height;
        }
    }
    // Rows that moved, came or went leave a stale picture anywhere below them.
    if (changed)
        invalidate();
    if (y != contentsHeight()) {
        resizeContents(contentsWidth(), y, true);
        updateScrollBars();
    }
}

vListViewItem* vListView::previousVisible(vListViewItem* row, int n)
{
    Hold lock(*this);
    // With n = 0 the search starts at the row itself, with n = 1 at the one above it.
    int i = row ? positionOf(row) - n : static_cast<int>(_rows.count()) - 1;
    if (row && positionOf(row) < 0)
        return nullptr;
    // A negative n can point past the last row, so the start is held there.
    for (i = std::min(i, static_cast<int>(_rows.count()) - 1); i >= 0; --i)
        if (_rows[i]->_visible)
            return _rows[i];
    return nullptr;
}

vListViewItem* vListView::nextVisible(vListViewItem* row, int n)
{
    Hold lock(*this);
    if (row && positionOf(row) < 0)
        return nullptr;
    for (int i = std::max(0, row ? positionOf(row) + n : 0); i < static_cast<int>(_rows.count()); ++i)
        if (_rows[i]->_visible)
            return _rows[i];
    return nullptr;
}

int vListView::rowAt(int y)
{
    Hold lock(*this);
    for (uint32_t i = 0; i < _rows.count(); ++i) {
        const vListViewItem* row = _rows[i];
        // The band excludes its lower edge: a row at 20 with height 15 holds 20 to 34, and 35
        // belongs to the next one.
        if (row->_visible && row->_height > 0 && y >= row->_top && y < row->_top + row->_height)
            return static_cast<int>(i);
    }
    return -1;
}

vListViewItem* vListView::findItem(const char16_t* text)
{
    Hold lock(*this);
    for (int i = static_cast<int>(_rows.count()) - 1; i >= 0; --i)
        if (_rows[i]->_text.compareI(text) == 0)
            return _rows[i];
    return nullptr;
}

void vListView::setCurrent(vListViewItem* row, bool notify, int keyState)
{
    constexpr int kLeft = 1;
    constexpr int kControl = 8;
    vListViewItem* previous;
    bool flagsChanged = false;
    {
        Hold lock(*this);
        previous = _current;
        _current = row;
        if (row) {
            // Left with Control (9) flips this row alone. Left without Control (1) on C, while A
            // and B are selected, leaves only C selected.
            if ((keyState & kLeft) && (keyState & kControl)) {
                row->_selected = !row->_selected;
                row->repaint();
                flagsChanged = true;
            } else if (selectionMode == 0 || (keyState & (kLeft | kControl))) {
                for (uint32_t i = 0; i < _rows.count(); ++i) {
                    vListViewItem* r = _rows[i];
                    const bool want = r == row;
                    if (r->_selected != want) {
                        r->_selected = want;
                        r->repaint();
                        flagsChanged = true;
                    }
                }
            } else {
                row->repaint();
            }
        }
        if (previous != row && previous) {
            // In modes 0 and 1 the old current row loses its selection; in the multiple modes it
            // keeps it and is only redrawn without the frame.
            if (selectionMode <= 1)
                previous->_selected = false;
            previous->repaint();
        }
    }
    // Called outside the block above, as it may scroll; it takes the lock itself to read the row's
    // place.
    if (row)
        ensureVisible(row);
    if (!notify)
        return;
    if (previous != row)
        emitSignal(u"currentChanged", row);
    if (flagsChanged)
        emitSignal(u"selectionChanged", row);
}

void vListView::select(vListViewItem* row)
{
    if (selectionMode == 0 || !row)
        return;
    // The multiple modes add the row to the selection; mode 1 below clears the others. Neither
    // path sends a signal.
    if (selectionMode >= 2) {
        row->setSelected(true);
        return;
    }
    Hold lock(*this);
    for (uint32_t i = 0; i < _rows.count(); ++i)
        _rows[i]->setSelected(_rows[i] == row);
}

void vListView::selectIndex(int index)
{
    select(itemAt(index));
}

void vListView::ensureVisible(vListViewItem* row)
{
    int top;
    int bottom;
    {
        Hold lock(*this);
        if (!row || row->_list != this)
            return;
        top = row->_top;
        bottom = row->_top + row->_height;
    }
    const int client = clientRect().height();
    // A row above the view is brought to its top edge, one below to its bottom edge: with a client
    // height of 100, a row from 120 to 140 scrolls to 40.
    if (top < contentsY())
        scrollTo(contentsX(), top);
    else if (bottom > contentsY() + client)
        scrollTo(contentsX(), bottom - client);
}

void vListView::sort(int column, bool ascending)
{
    bool exchanged = false;
    {
        Hold lock(*this);
        const uint32_t n = _rows.count();
        for (uint32_t i = 0; i + 1 < n; ++i) {
            for (uint32_t j = i + 1; j < n; ++j) {
                // Read again in each round, because a swap may have put another row at i.
                vListViewItem* a = _rows[i];
                vListViewItem* b = _rows[j];
                if (a->_parent != b->_parent)
                    continue;
                // Descending order swaps the operands instead of negating the result, so equal
                // rows are not exchanged either way.
                if (ascending ? a->compare(b, column) > 0 : b->compare(a, column) > 0) {
                    _rows.swap(i, j);
                    exchanged = true;
                }
            }
        }
    }
    if (exchanged && !_updatesDisabled)
        relayout();
}

void vListView::drawContents(vPainter& painter)
{
    // Row text is drawn with whatever font the painter holds, so the list's font is set once for
    // all rows.
    painter.setFont(font().get());
    // The painted area in content coordinates.
    int from = painter.invY() - origin.y;
    int to = from + painter.invHeight();
    if (painter.invHeight() <= 0) {
        // Printed: no paint area, all of it.
        from = INT_MIN / 2;
        to = INT_MAX / 2;
    }
    const int width = contentsWidth();
    // Held for the whole pass, so no other thread can delete a row while it paints; paint takes
    // the same lock again through currentItem.
    Hold lock(*this);
    for (uint32_t i = 0; i < _rows.count(); ++i) {
        vListViewItem* row = _rows[i];
        if (!row->_visible || row->_height <= 0 || row->_top + row->_height <= from)
            continue;
        // relayout hands out tops that never fall as the index rises, so the first visible row
        // below the area ends the work.
        if (row->_top >= to)
            break;
        row->paint(painter, vRect(0, row->_top, width, row->_height));
    }
}

} // namespace vwin
