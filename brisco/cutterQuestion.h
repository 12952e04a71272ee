#pragma once

namespace vwin {
class vWidget;
}

// The cutter's questions and notices: the framework's modal message dialog titled "Brisco" with
// the warning icon and up to three buttons (null for none), over `parent` (borrowed; may be
// null), `placement` pixels below its middle. The index of the button that answered; below 0 when
// it was closed in another way.
int cutterDialog(vwin::vWidget* parent, const char16_t* text, const char16_t* button1, const char16_t* button2,
                 const char16_t* button3, int placement);

// A yes-or-no question with "&Yes" and "&No": true for "&Yes"; any other way of closing it is no.
bool cutterQuestion(vwin::vWidget* parent, const char16_t* question, int placement = 0);
