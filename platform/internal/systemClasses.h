#pragma once

// The classes the platform itself serves (the filter graph, the allocators, the clocks, the
// device enumerator and the system filters). CoCreateInstance finds them after the classes
// that programs registered, in every context that includes an in-process server; they need no
// registration call of their own.

#include "platform/com/guid.h"
#include "platform/com/unknown.h"

namespace platform::internal {

// Makes a new object asked for `iid`, with one reference; `outer` non-null asks for
// aggregation, which no system class offers (CLASS_E_NOAGGREGATION).
using ClassCreator = HRESULT (*)(IUnknown* outer, REFIID iid, void** object);

// Called once, from the areas' class lists (addSystemClasses below): a later entry for the
// same class replaces an earlier one.
void addSystemClass(REFCLSID clsid, ClassCreator create);

// Fills the table once (the areas' lists of classes, filters and device providers); every
// reader of the table calls it first.
void ensureSystemClasses();

// The creator of a system class, or null.
ClassCreator findSystemClass(REFCLSID clsid);

// The class object of a system class asked for `iid` (an IClassFactory), when `context`
// includes an in-process server; REGDB_E_CLASSNOTREG otherwise.
HRESULT getSystemClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** object);

} // namespace platform::internal
