#pragma once

#include "framework/core/str.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/app/xmlNode.h"
#include "kelvo/scoring/internal/integers.h"

#include <cstdint>

// What the scoring widgets share: reading their attributes and handing commands to the screen
// controller at the root of the layout.
namespace kelvo::internal {

// Without regard to case; a null text is the empty text.
inline bool sameText(const char16_t* a, const char16_t* b)
{
    return vcore::str::compareI(a ? a : u"", b ? b : u"") == 0;
}

// The attribute as a real, through the variant's conversion; 0 when missing.
inline double attrReal(const xmlNode& node, const char16_t* name)
{
    const xmlAttr* attr = node.findAttr(name);
    return attr ? attr->value.getF() : 0.0;
}

// The attribute as text; empty when missing.
inline vcore::str attrStr(const xmlNode& node, const char16_t* name)
{
    const char16_t* text = node.attrText(name);
    return vcore::str(text ? text : u"");
}

// A colour attribute (0xRRGGBB), or `fallback` when the attribute is missing.
inline uint32_t attrColor(const xmlNode& node, const char16_t* name, uint32_t fallback)
{
    return node.findAttr(name) ? static_cast<uint32_t>(node.attrInt(name)) : fallback;
}

// A number at the start of a text: hexadecimal after "0x", else decimal; 0 unless the text
// begins with a digit, so a sign or a letter reads as nothing.
inline int32_t leadingNumber(const vcore::str& text)
{
    if (text.len() == 0 || text[0] < u'0' || text[0] > u'9')
        return 0;
    return text.toLong();
}

// The pixel at a fraction of a length, truncated towards zero.
inline int32_t pixelAt(double length, double fraction)
{
    return toInt32(length * fraction);
}

// The controller is the root of the layout; an object without a parent is its own root.
inline bool sendToRoot(uiObject& from, uiCmd& cmd)
{
    uiObject* top = from.rootObject();
    return (top ? top : &from)->command(&cmd);
}

// A command from a layout text: its first word is the name, the others the arguments.
inline bool sendTextToRoot(uiObject& from, const vcore::str& text)
{
    uiCmd cmd(text);
    return sendToRoot(from, cmd);
}

} // namespace kelvo::internal
