#pragma once

// The library-wide table that binds each facade instance to its log-handler record. It exists
// from the library's load to its unload, so instances can register at any time.

#include "strelka/CLogHandler.h"

class CLogHandlerTable {
public:
    CLogHandlerTable() = delete;

    // Gives `instance` a fresh, empty record and returns it. The table owns the record; it lives
    // until unregisterInstance. Registering an instance again keeps its record.
    static CLogHandler* registerInstance(const void* instance);

    // The record of `instance`, or null for an instance that is not registered.
    static CLogHandler* lookup(const void* instance);

    // Frees the record of `instance`; components that still point at it must be gone by then.
    static void unregisterInstance(const void* instance);
};
