#pragma once

#include "framework/core/str.h"

namespace kelvo::replay {

// The replay time as the panel shows it: a sign ("-" before the time zero, else a blank),
// minutes, seconds and hundredths, "%c%02d:%02d.%02d". Whole hundredths, truncated toward zero.
vcore::str timeText(double position, double zero);
// The same for positions of the replay host's link, which are whole milliseconds ("%.3f"): the
// difference is taken in milliseconds, so 65.430 against a zero of 70.000 reads -00:04.57, never
// a hundredth short for the binary form of the decimals.
vcore::str linkTimeText(double position, double zero);

} // namespace kelvo::replay
