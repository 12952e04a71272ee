#include "kelvo/app/uiObjList.h"

#include "framework/win/vFont.h"
#include "kelvo/app/internal/inspectorFont.h"
#include "kelvo/app/uiObject.h"

namespace {

constexpr int kRowHeight = 15;
// A tool window of its own, beside the main window.
constexpr uint32_t kWindowFlags = 0x8000000;

} // namespace

uiObjItem::uiObjItem(vwin::vListView* list, uiObject* object) : vListViewItem(list, u"", kRowHeight), object(object)
{
    refresh();
}

uiObjItem::uiObjItem(vwin::vListViewItem* parent, uiObject* object) : vListViewItem(parent, u""), object(object)
{
    refresh();
}

void uiObjItem::refresh()
{
    if (!object)
        return;
    vcore::str text(object->className());
    const char16_t* value = object->attrText(u"text");
    if (value && *value) {
        text += u"=";
        text += value;
    }
    setText(text);
}

uiObjList::uiObjList() : vListView(nullptr, true, kWindowFlags)
{
    setCaption("Objects");
    setFont(kelvo::app::inspectorFont());
    setEraseColor(0xFFFFFF);
    setEraseMode(256);
    setSelectionColor(0x0000A0);
    setTextColor(0);
    setSelectedTextColor(0xFFFFFF);
    setGeometry(0, 0, 200, 400);
    show();
}

void uiObjList::resizeEvent(int w, int h)
{
    vView::resizeEvent(w, h);
    setHorizontalBarEnabled(false);
    resizeContents(w, 0, false);
    // The rows give the content its height back at once.
    relayout();
}

void uiObjList::addObject(uiObject* object, vwin::vListViewItem* parentRow)
{
    if (!object)
        return;
    if (auto* parent = dynamic_cast<uiObject*>(object->parent))
        if (uiObjItem* row = findItem(parent))
            parentRow = row;
    uiObjItem* row = parentRow ? new uiObjItem(parentRow, object) : new uiObjItem(this, object);
    for (uint32_t i = 0; i < object->children.count(); ++i)
        addObject(dynamic_cast<uiObject*>(object->children[i]), row);
}

uiObjItem* uiObjList::findItem(uiObject* object)
{
    Hold lock(*this);
    for (uint32_t i = 0; i < _rows.count(); ++i) {
        auto* row = dynamic_cast<uiObjItem*>(_rows[i]);
        if (row && row->object == object)
            return row;
    }
    return nullptr;
}
