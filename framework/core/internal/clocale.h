#pragma once

#include <locale.h>

namespace vcore::internal {

// The "C" locale as an object: numbers are read and written with it on the calling thread only,
// so a library that sets the process locale (Qt does) never turns "2.5" into "2,5".
locale_t cLocale();

// Switches the calling thread to the "C" locale for one scope.
class CLocaleScope {
public:
    CLocaleScope() : previous_(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

} // namespace vcore::internal
