#pragma once

// Objects made the way the layout reader makes them: the type registry makes the object without
// attributes, the element's attributes are given to it afterwards, and "builded" comes at the
// element's end tag. An object that read an attribute while it was being made would see none.

#include "kelvo/app/uiClasses.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/app/uiUpdate.h"

namespace vtest {

// Gives the object made without attributes the element's `attributes`, then "builded".
template <typename T>
T* readAttributes(T* made, const char16_t* attributes)
{
    made->parseAttributes(attributes);
    made->update(uiUpdate(u"builded"));
    return made;
}

// The element's object through the registry, under `parent` (which owns it); null when the
// registry makes none.
template <typename T = uiObject>
T* readElement(const char16_t* element, uiObject* parent, const char16_t* attributes)
{
    uiObject* made = uiCreateObject(element, parent, u"");
    return made ? dynamic_cast<T*>(readAttributes(made, attributes)) : nullptr;
}

} // namespace vtest
