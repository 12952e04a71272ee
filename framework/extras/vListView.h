#pragma once

#include "framework/core/alist.h"
#include "framework/core/export.h"
#include "framework/core/mutex.h"
#include "framework/extras/vListViewItem.h"
#include "framework/extras/vView.h"

#include <cstdint>

namespace vwin {

class vDropEvent;
class vKeyEvent;
class vLineEdit;
class vMouseEvent;
class vPainter;
class vWheelEvent;

// A scrolled list of rows drawn by the framework, with an optional tree of rows, three
// selection modes, keyboard and mouse navigation and dragging of rows. What happens is told
// through named signals, always after the list's lock is released:
//   "listChanged" ()                        a row was inserted or removed (updates on)
//   "currentChanged" (vListViewItem*)       the current row changed; none when it was removed
//   "selectionChanged" (vListViewItem*)     the current row; none after Ctrl+A
//   "clicked", "rightButtonClicked", "doubleClicked", "rightDoubleClicked"
//                   (vListViewItem*, int globalX, int globalY)   the row may be null
//   "opener" (vListViewItem*)               a press on the expand marker
//   "pressed" ()                            a key moved the current row
//   "edited" (vListViewItem*)               an edit stored a new text
//
// The row array, the current row and the rows' flags are guarded by the list's own mutex, which
// the same thread may take again: rows may be added, removed and read from any thread. Painting,
// events and editing run on the window's thread.
class V_EXPORT vListView : public vView, public vcore::mutex {
public:
    // `parent` is borrowed; a flag word of 0 takes the view's defaults.
    vListView(vWidget* parent, bool readOnly, uint32_t flags);
    ~vListView() override;

    void setUpdatesEnabled(bool on) override;
    void wheelEvent(vWheelEvent& e) override;
    void keyEvent(vKeyEvent& e) override;
    void dragEnterEvent(vDropEvent& e) override;
    void dropEvent(vDropEvent& e) override;
    void drawContents(vPainter& painter) override;
    void contentsMouseEvent(vMouseEvent& e) override;

    // Takes the row into the array at `index` (appended when negative); the row's index, -1
    // while updates are off. The row stays owned by whoever made it (its parent or the caller);
    // the list deletes the rows it still holds when it goes.
    virtual int insertItem(vListViewItem* row, int index);
    // True when the row was in the list.
    virtual bool removeItem(vListViewItem* row);
    // Indexes, tops and visibility of every row, and the content height.
    virtual void relayout();
    // `keyState`: 1 the left button, 8 Control, as in mouse and key events.
    virtual void setCurrent(vListViewItem* row, bool notify, int keyState);
    virtual void select(vListViewItem* row);
    virtual void selectIndex(int index);
    // The last row whose text equals `text` without regard to case; null matches an empty text.
    virtual vListViewItem* findItem(const char16_t* text);
    virtual void ensureVisible(vListViewItem* row);
    // Exchanges rows of the same parent in the flat array; children are not carried along.
    virtual void sort(int column, bool ascending);
    // Opens the editor on the row's text; only with `force` in a read-only list.
    virtual void editItem(vListViewItem* row, bool force);
    // Opens the editor on the row (borrowed; it must be a row of this list) with `text`.
    virtual void startEdit(vListViewItem* row, const char16_t* text);
    // Closes the editor; nothing is stored.
    virtual void cancelEdit();
    // Stores the editor's text in the edited row, tells "edited" and closes the editor.
    virtual void finishEdit();
    // A modal drag of the row (borrowed for the drag), as a pointer of this process.
    virtual void startDrag(vListViewItem* row);
    // A row of this list moves to `index` (-1 the end); a row of another list is copied there.
    virtual void moveItem(vListViewItem* row, int index);

    // Deletes every row.
    void clear();
    // The in-place editor, while one was made (owned by the list).
    vLineEdit* editor() const { return _editor; }
    vListViewItem* editedItem() const { return _editedRow; }
    uint32_t count();
    vListViewItem* itemAt(int index);
    vListViewItem* currentItem();
    // The index of the visible row whose band holds content y, else -1.
    int rowAt(int y);
    // The first visible row at or before the row's index less n (from the last row for null);
    // null when none is left.
    vListViewItem* previousVisible(vListViewItem* row, int n);
    // The first visible row at or after the row's index plus n (from the first row for null).
    vListViewItem* nextVisible(vListViewItem* row, int n);

    // Colours 0x00RRGGBB.
    void setSelectionColor(uint32_t color) { _selectionColor = color; }
    uint32_t selectionColor() const { return _selectionColor; }
    void setTextColor(uint32_t color) { _textColor = color; }
    uint32_t textColor() const { return _textColor; }
    void setSelectedTextColor(uint32_t color) { _selectedTextColor = color; }
    uint32_t selectedTextColor() const { return _selectedTextColor; }
    bool updatesEnabled() const { return !_updatesDisabled; }

    // In-place editing only when forced.
    bool readOnly;
    // 0 the selection follows the current row, 1 single, 2 and more multiple.
    int selectionMode = 1;

protected:
    // The lock of the row array: held while the object lives; a thread asked to stop may fail
    // to take it, and then releases nothing.
    class Hold {
    public:
        explicit Hold(vListView& list) : _list(list), _held(list.lock(-1)) {}
        ~Hold()
        {
            if (_held)
                _list.unlock();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        vListView& _list;
        bool _held;
    };

    // Called with the lock held.
    int positionOf(vListViewItem* row) const { return _rows.pos(row); }
    void deleteRows();
    void deleteEditor();

    vcore::alist<vListViewItem> _rows{64, false};
    vListViewItem* _current = nullptr;
    vLineEdit* _editor = nullptr; // owned; made on first use
    vListViewItem* _editedRow = nullptr;
    bool _closingEditor = false; // hiding the editor takes its focus, which cancels again
    uint32_t _selectionColor = 0x404060;
    uint32_t _textColor = 0x000000;
    uint32_t _selectedTextColor = 0xFFFFFF;
    bool _dragPending = false;
    int _pressX = 0;
    int _pressY = 0;

private:
    friend class vListViewItem;
    void keyMove(vListViewItem* row, int state);
};

} // namespace vwin
