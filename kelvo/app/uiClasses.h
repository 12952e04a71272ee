#pragma once

#include "framework/core/alist.h"
#include "framework/core/str.h"
#include "kelvo/app/forward.h"

// Makes a new layout object under `parent` (not owned; may be null) from the attribute text
// handed to it; the object attaches itself to the parent. Null when it cannot be made.
using uiCreator = uiObject* (*)(uiObject* parent, const char16_t* attributes);

// One row of the type registry: an element name of the layouts and the creator of its class.
struct uiClass {
    vcore::str name;
    uiCreator creator = nullptr;
};

// The process-wide registry, in registration order; rows are never removed and live until the
// process ends. A name registered twice is found at its first row.
vcore::alist<uiClass>& uiClasses();

// Appends a row; false when the list cannot grow.
bool uiAddClass(const char16_t* name, uiCreator creator);
// Appends a row whose class depends on whether a file or directory of that name exists in the
// working directory now: a later change has no effect until the next start.
bool uiAddClassByFile(const char16_t* name, const char16_t* fileName, uiCreator whenPresent,
                      uiCreator whenAbsent);
// Registers the rows the program adds at start-up, before its entry function and before
// uiRegisterClasses, so that they are found first.
void uiRegisterStartupClasses();
// Registers the element names of the client's own classes. Called once, by the main window
// before it reads the layout.
void uiRegisterClasses();
// The first row whose name equals `name` without regard to case, or null.
uiClass* uiFindClass(const char16_t* name);
// Makes the object for an element: the creator of its row, then the tag as written in the layout,
// the update "resized" and the notification "created" to the parent. Null for a name without a
// row or a creator, or when the creator fails.
uiObject* uiCreateObject(const char16_t* name, uiObject* parent, const char16_t* attributes);
