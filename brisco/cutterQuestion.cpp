#include "brisco/cutterQuestion.h"

#include "framework/extras/vDialog.h"

namespace {

// The system's warning icon.
constexpr int kWarningIcon = 32515;

} // namespace

bool cutterQuestion(vwin::vWidget* parent, const char16_t* question)
{
    vwin::vDialog d(parent, u"Brisco", question, u"&Yes", u"&No", 0, nullptr, kWarningIcon);
    return d.showModal(true, true) == 0;
}
