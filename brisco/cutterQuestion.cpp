/*
 * Builds a message dialog for the length of one call, runs it modally and turns its result into a
 * button index or a yes.
 */
#include "brisco/cutterQuestion.h"

#include "framework/extras/vDialog.h"

namespace {

// The system's warning icon.
constexpr int kWarningIcon = 32515;

} // namespace

int cutterDialog(vwin::vWidget* parent, const char16_t* text, const char16_t* button1, const char16_t* button2,
                 const char16_t* button3, int placement)
{
    vwin::vDialog d(parent, u"Brisco", text, button1, button2, button3, placement, kWarningIcon);
    return d.showModal(true, true);
}

bool cutterQuestion(vwin::vWidget* parent, const char16_t* question, int placement)
{
    // Index 0 is the first button; 1 and the negative results are both no.
    return cutterDialog(parent, question, u"&Yes", u"&No", nullptr, placement) == 0;
}
