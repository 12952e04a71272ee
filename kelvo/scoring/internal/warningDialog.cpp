#include "kelvo/scoring/internal/warningDialog.h"

#include "framework/extras/vDialog.h"
#include "framework/win/vWidget.h"
#include "kelvo/app/uiOutputBatch.h"

#include <mutex>
#include <utility>

namespace kelvo::scoring {

namespace {

std::mutex installed;
warningDialog replacement;

bool showDialog(HWND owner, const vcore::str& question)
{
    // What the running command wrote goes out before the official may take long to answer.
    uiOutputBatch::flushNow();
    // Escape and the close box answer -1, which is no "Yes" either.
    return vwin::vDialog::warning(vwin::vWidget::widgetOf(owner), question.getWCStr()) == 0;
}

} // namespace

bool askWarning(HWND owner, const vcore::str& question)
{
    warningDialog dialog;
    {
        std::lock_guard<std::mutex> guard(installed);
        dialog = replacement;
    }
    return dialog ? dialog(question) : showDialog(owner, question);
}

warningDialog installWarningDialog(warningDialog dialog)
{
    std::lock_guard<std::mutex> guard(installed);
    std::swap(replacement, dialog);
    return dialog;
}

} // namespace kelvo::scoring
