/*
 * Draws an object's text from its layout attributes, with a font size that follows the picture's
 * height.
 */
#include "kelvo/app/internal/objectText.h"

#include "framework/win/vPainter.h"
#include "kelvo/app/internal/numbers.h"
#include "kelvo/app/uiFonts.h"
#include "kelvo/app/xmlNode.h"

namespace kelvo::app {

double attrReal(const xmlNode& node, const char16_t* name)
{
    const xmlAttr* attr = node.findAttr(name);
    return attr ? attr->value.getF() : 0.0;
}

void drawObjectText(const xmlNode& node, vwin::vPainter& picture, int w, int h)
{
    picture.setColor(static_cast<uint32_t>(node.attrInt(u"textcolor")));
    const char16_t* text = node.attrText(u"text");
    // A height of 40 with "fontsize" 0.5 asks for 20; a missing attribute makes the product 0.
    const int index = uiFontIndex(toInt32(h * attrReal(node, u"fontsize")));
    uiDrawText(picture, uiTextAlign(node.attrText(u"textalign")), text ? text : u"", index, false,
               vwin::vRect(RECT{2, 2, w - 2, h - 2}));
}

} // namespace kelvo::app
