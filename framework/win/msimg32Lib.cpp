/*
 * Defines the one process-wide msimg32.dll handle that the header declares.
 */
#include "framework/win/msimg32Lib.h"

namespace vwin {

vcore::lib msimg32Lib(u"msimg32.dll", false);

} // namespace vwin
