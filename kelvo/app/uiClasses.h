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
// The program's table of rows. It names the classes of every part of the client, so it belongs
// to the program, which installs it before anything registers; the registry only runs it.
struct uiClassTable {
    // The rows added at start-up, before the program's entry function: found first.
    void (*startupRows)() = nullptr;
    // The client's own rows, in the order they are looked up.
    void (*rows)() = nullptr;
};
// Replaces the installed table; the rows already added stay.
void uiSetClassTable(const uiClassTable& table);
// Runs the installed table's start-up rows; nothing without a table.
void uiRegisterStartupClasses();
// Runs the installed table's own rows; nothing without a table. Called once, by the main window
// before it reads the layout.
void uiRegisterClasses();
// The first row whose name equals `name` without regard to case, or null.
uiClass* uiFindClass(const char16_t* name);
// Makes the object for an element: the creator of its row, then the tag as written in the layout,
// the update "resized" and the notification "created" to the parent. Null for a name without a
// row or a creator, or when the creator fails.
uiObject* uiCreateObject(const char16_t* name, uiObject* parent, const char16_t* attributes);
