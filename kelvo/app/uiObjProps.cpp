#include "kelvo/app/uiObjProps.h"

#include "framework/win/vPainter.h"
#include "kelvo/app/internal/inspectorFont.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/app/xmlNode.h"

namespace {

constexpr int kRowHeight = 20;
constexpr uint32_t kWindowFlags = 0x8000000;
constexpr uint32_t kRowColor = 0xFFFFC0;
constexpr uint32_t kAlignLeft = 0;
constexpr uint32_t kAlignRight = 2;

} // namespace

uiObjProp::uiObjProp(vwin::vListView* list, xmlAttr* attribute)
    : vListViewItem(list, attribute ? attribute->value.getS() : u"", kRowHeight), attribute(attribute)
{
}

void uiObjProp::setText(const char16_t* text)
{
    if (attribute)
        attribute->value.setS(text);
    vListViewItem::setText(text);
}

void uiObjProp::paint(vwin::vPainter& p, const vwin::vRect& band)
{
    if (!_list || _height <= 0 || !_visible)
        return;
    p.fillRect(band, kRowColor);
    p.setColor(0);
    vwin::vRect inside(band);
    inside.shrink(2);
    if (attribute)
        p.drawText(inside, kAlignLeft, attribute->name);
    p.drawText(inside, kAlignRight, _text);
}

uiObjProps::uiObjProps() : vListView(nullptr, false, kWindowFlags)
{
    setCaption("Properties");
    setFont(kelvo::app::inspectorFont());
    setEraseColor(0xFFFFFF);
    setEraseMode(256);
    setSelectionColor(0xA0A000);
    setTextColor(0);
    setSelectedTextColor(0x303080);
    resizeContents(200, 0, true);
    show();
}

uiObjProps::~uiObjProps()
{
    _object = nullptr;
}

void uiObjProps::resizeEvent(int w, int)
{
    setHorizontalBarEnabled(false);
    resizeContents(w - 20, 0, true);
    relayout();
}

int uiObjProps::showObject(uiObject* object)
{
    clear();
    _object = object;
    if (!object)
        return 0;
    const uint32_t n = object->attributes.count();
    for (uint32_t i = 0; i < n; ++i)
        new uiObjProp(this, object->attributes[i]);
    return static_cast<int>(n);
}
