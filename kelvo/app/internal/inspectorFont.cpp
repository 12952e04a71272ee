/*
 * Keeps one never-deleted vFont in a function-local static and returns its handle.
 */
#include "kelvo/app/internal/inspectorFont.h"

#include "framework/win/vFont.h"

namespace kelvo::app {

HFONT inspectorFont()
{
    static auto* font = new vwin::vFont(u"Arial", 15, 50, 0, 100, 0);
    return font->get();
}

} // namespace kelvo::app
