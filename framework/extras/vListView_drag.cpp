// Dragging rows within a list and between the lists of this process.

#include "framework/extras/vListView.h"

#include "framework/extras/vDataObject.h"
#include "framework/extras/vDropSource.h"
#include "framework/win/vDropEvent.h"

namespace vwin {

namespace {

constexpr char16_t kRowType[] = u"vListViewItem";

} // namespace

void vListView::startDrag(vListViewItem* row)
{
    if (!row)
        return;
    // The data object lives from here to the end of the drag; the drag takes references of its own.
    auto* data = new vPointerDrag(kRowType, row);
    vDropSource source;
    source.dragMove(data);
    data->Release();
}

void vListView::dragEnterEvent(vDropEvent& e)
{
    if (e.canDecodePointer(kRowType))
        e.acceptMove();
    else
        e.ignore();
}

void vListView::dropEvent(vDropEvent& e)
{
    // Only drags this process runs carry pointers at all (vDropObject refuses any other).
    if (!e.canDecodePointer(nullptr))
        return;
    vcore::str type;
    void* pointer = nullptr;
    if (!e.decodePointer(type, &pointer) || !pointer || type != kRowType)
        return;
    POINT client{0, 0};
    ClientToScreen(winId(), &client);
    const int y = e.y() - client.y - origin.y;
    moveItem(static_cast<vListViewItem*>(pointer), rowAt(y));
}

void vListView::moveItem(vListViewItem* row, int index)
{
    if (!row)
        return;
    if (row->list() == this) {
        {
            Hold lock(*this);
            if (positionOf(row) == index)
                return;
        }
        _updatesDisabled = true;
        removeItem(row);
        insertItem(row, index);
        setCurrent(row, false, 0);
        setUpdatesEnabled(true);
        return;
    }
    insertItem(row->clone(), index);
}

} // namespace vwin
