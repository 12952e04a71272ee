#pragma once

namespace vwin {
class vWidget;
}

// The cutter's yes-or-no questions: the framework's modal message dialog titled "Brisco" with the
// warning icon and the buttons "&Yes" and "&No", over `parent` (borrowed; may be null). True for
// "&Yes"; any other way of closing it is no.
bool cutterQuestion(vwin::vWidget* parent, const char16_t* question);
