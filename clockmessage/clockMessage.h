#pragma once

// The clock message "XT": an ISO date and time such as 2021-11-18T16:54:40.123+00:00. The judges'
// stations and the DV cutter read it by the same rule and set the machine's clock from it.

#include "framework/core/str.h"
#include "platform/sys/systemTime.h"

#include <optional>

namespace kelvo::scoring {

// Year up to "-", month up to "-", day up to "T", hour up to ":", minute up to ":", second up
// to "." and milliseconds up to "+", each read from its leading digits; a missing separator
// leaves the rest to the field. Year to second must be there and in range (the day one its month
// has); milliseconds may be missing (0) but not out of range; the zone offset is not read.
// Nothing (nullopt) otherwise: a clock is never set to a guess.
std::optional<SYSTEMTIME> readClockMessage(const vcore::str& text);

// The whole message, "XT" first: its time, taken as local time, is set through the platform's
// clock setter when it is more than a second away from the local clock, and then
// "sync system time: <message> diff: <seconds>s" goes to standard output. True when the clock
// was set; a refused setting prints nothing.
bool syncClock(const vcore::str& message);

} // namespace kelvo::scoring
