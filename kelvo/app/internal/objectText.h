#pragma once

class xmlNode;

namespace vwin {
class vPainter;
}

namespace kelvo::app {

// The attribute as a real, through the expression evaluator; 0 when missing.
double attrReal(const xmlNode& node, const char16_t* name);

// Draws an object's "text" ("|" starts a line) onto its w x h picture, inside a margin of two
// pixels: in "textcolor", aligned by "textalign", in the table font whose height is at most
// "fontsize" times h, or the largest that fits when "fontsize" is 0 or missing.
void drawObjectText(const xmlNode& node, vwin::vPainter& picture, int w, int h);

} // namespace kelvo::app
