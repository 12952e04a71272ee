// The list's mouse, wheel and keys.

#include "framework/extras/vListView.h"

#include "framework/win/vKeyEvent.h"
#include "framework/win/vMouseEvent.h"
#include "platform/user/input.h"

#include <cstdlib>

namespace vwin {

namespace {

// Serves in two ways: compared whole with the button of an event, and tested or set as a bit in a
// state, as in the move case and for Space.
constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kMiddle = 16;
constexpr int kControl = 8;
// The pointer travels this far (|dx| + |dy|) from the press before a row is dragged.
constexpr int kDragDistance = 3;
constexpr int kPage = 10;

} // namespace

// Takes e in content coordinates, so its y compares directly with the tops of rows. Only a press
// or a double click looks up a row; for the other actions `row` stays null, and a drag takes the
// current row instead.
void vListView::contentsMouseEvent(vMouseEvent& e)
{
    const int action = e.action();
    vListViewItem* row = nullptr;
    if (action == vMouseEvent::actionPress || action == vMouseEvent::actionDoubleClick) {
        row = itemAt(rowAt(e.y()));
        if (row) {
            // The row gets y relative to its own top: a press at y 50 on a row whose top is 45
            // arrives as 5. The event is set back because the code below reads content coordinates
            // again.
            const int x = e.x();
            const int y = e.y();
            e.set(x, y - row->top());
            row->mouseEvent(e);
            e.set(x, y);
        }
    }
    const int gx = e.globalX();
    const int gy = e.globalY();
    switch (action) {
    case vMouseEvent::actionPress:
        // Ends an open edit without storing its text, whichever button was pressed.
        cancelEdit();
        if (e.button() == kLeft) {
            setCurrent(row, true, e.stateAfter());
            setFocus();
            // The press only arms the drag; the move case starts it, measuring from the point kept
            // here.
            if (acceptDrops() && row) {
                _dragPending = true;
                _pressX = e.x();
                _pressY = e.y();
            }
            // The opener zone includes both ends: with openerX() at 4 it takes x from 4 to 12. A
            // hit emits "opener" and then "clicked" as well.
            if (row && row->children().count() && e.x() >= row->openerX() && e.x() <= row->openerX() + 8)
                emitSignal(u"opener", row);
            emitSignal(u"clicked", row, gx, gy);
        } else if (e.button() == kRight) {
            setCurrent(row, true, e.stateAfter());
            emitSignal(u"rightButtonClicked", row, gx, gy);
        }
        break;
    case vMouseEvent::actionDoubleClick:
        if (e.button() == kRight) {
            emitSignal(u"rightDoubleClicked", row, gx, gy);
            break;
        }
        // A receiver of the double-click decides what it means; without one it opens the row.
        if (e.button() == kMiddle || (e.button() == kLeft && emitSignal(u"doubleClicked", row, gx, gy) == 0)) {
            setCurrent(row, true, e.stateAfter());
            if (row) {
                row->setExpanded(!row->isExpanded());
                // Not forced, so on a read-only list the double click expands or collapses the row
                // but starts no edit.
                editItem(row, false);
            }
        }
        break;
    case vMouseEvent::actionMove:
        if (_dragPending && (e.state() & kLeft) &&
            std::abs(e.x() - _pressX) + std::abs(e.y() - _pressY) >= kDragDistance) {
            // Disarmed before the drag runs, so one press starts at most one drag.
            _dragPending = false;
            startDrag(currentItem());
        }
        break;
    case vMouseEvent::actionRelease:
        if (e.button() == kLeft)
            _dragPending = false;
        break;
    default:
        break;
    }
}

void vListView::wheelEvent(vWheelEvent& e)
{
    // From mode 1 up the wheel scrolls the view; below that it moves the current row by one, and a
    // delta of 0 counts as downwards.
    if (selectionMode >= 1) {
        vView::wheelEvent(e);
        return;
    }
    vListViewItem* current = currentItem();
    setCurrent(e.delta() <= 0 ? nextVisible(current, 1) : previousVisible(current, 1), true, e.state());
    e.accept();
}

void vListView::keyMove(vListViewItem* row, int state)
{
    setCurrent(row, true, state);
    emitSignal(u"pressed");
}

// Rows are needed for the keys in the switch, while Tab works on an empty list too. No case
// returns early, so the current row also sees keys the list has accepted.
void vListView::keyEvent(vKeyEvent& e)
{
    if (e.action() != vKeyEvent::actionKeyDown)
        return;
    cancelEdit();
    const int state = e.state();
    const UINT key = e.key();
    if (count() > 0) {
        vListViewItem* current = currentItem();
        switch (key) {
        case VK_RETURN:
            editItem(current, false);
            e.accept();
            break;
        case VK_SPACE:
            setCurrent(current, true, state | kLeft);
            e.accept();
            break;
        case VK_PRIOR:
            keyMove(previousVisible(current, kPage), state);
            e.accept();
            break;
        case VK_NEXT:
            keyMove(nextVisible(current, kPage), state);
            e.accept();
            break;
        case VK_END:
            keyMove(previousVisible(nullptr, 0), state);
            e.accept();
            break;
        case VK_HOME:
            keyMove(nextVisible(nullptr, 0), state);
            e.accept();
            break;
        case VK_UP:
            keyMove(previousVisible(current, 1), state);
            e.accept();
            break;
        case VK_DOWN:
            keyMove(nextVisible(current, 1), state);
            e.accept();
            break;
        case 'A':
            if ((state & kControl) && selectionMode >= 2) {
                {
                    // The lock covers just the loop and is gone before receivers of the signal
                    // run. The flags are written directly, so a single invalidate() repaints the
                    // list instead of one repaint per row.
                    Hold lock(*this);
                    for (uint32_t i = 0; i < _rows.count(); ++i)
                        _rows[i]->_selected = true;
                }
                invalidate();
                emitSignal(u"selectionChanged");
                e.accept();
            }
            break;
        case VK_ADD:
            if (current)
                current->setExpanded(true);
            break;
        case VK_SUBTRACT:
            if (current)
                current->setExpanded(false);
            break;
        default:
            break;
        }
    }
    if (key == VK_TAB) {
        e.accept();
        SetFocus(nextTabWidget(true));
    }
    // Asked for again, since the keys above may have made another row current.
    if (vListViewItem* current = currentItem())
        current->keyEvent(e);
}

} // namespace vwin
