#pragma once

#include "framework/core/str.h"

namespace kelvo::replay {

// The replay time as the panel shows it: a sign ("-" before the time zero, else a blank),
// minutes, seconds and hundredths, "%c%02d:%02d.%02d". Whole hundredths, truncated toward zero.
vcore::str timeText(double position, double zero);

} // namespace kelvo::replay
