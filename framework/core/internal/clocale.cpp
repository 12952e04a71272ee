/*
 * Creates the shared "C" locale on first use and never frees it.
 */
#include "framework/core/internal/clocale.h"

namespace vcore::internal {

locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

} // namespace vcore::internal
