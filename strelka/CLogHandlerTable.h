#pragma once

// The library-wide table that binds each facade instance to its log-handler record. It exists
// from its first use until the process ends, so instances can register at any time and a record
// stays valid while the process ends around a player that still logs.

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
