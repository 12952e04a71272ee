#pragma once

// Framework classes are compiled into each deliverable with hidden visibility; only the DV
// library's build (Fenrow) exports them, by defining V_EXPORT_FRAMEWORK.
#if defined(V_EXPORT_FRAMEWORK)
#define V_EXPORT __attribute__((visibility("default")))
#else
#define V_EXPORT
#endif
