#pragma once

// The date and time of a monitor program's "settime" line.

#include "framework/core/str.h"
#include "platform/sys/systemTime.h"

#include <optional>

namespace kelvo::app {

// `now` with the fields the text gives: day.month.year hour:minute:second and milliseconds, any
// of ".,:;- " between them. A field the text does not reach, or one without digits, keeps its
// value; so a date alone changes only the date. Nothing (nullopt) when a field that is there is
// out of range or the day does not exist in its month: a clock is never set to a guess.
std::optional<SYSTEMTIME> readMonitorTime(const vcore::str& text, const SYSTEMTIME& now);

} // namespace kelvo::app
