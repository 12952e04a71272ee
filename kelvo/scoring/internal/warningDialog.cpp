#include "kelvo/scoring/internal/warningDialog.h"

#include <mutex>
#include <utility>

namespace kelvo::scoring {

namespace {

std::mutex installed;
warningDialog replacement;

bool showDialog(HWND, const vcore::str&)
{
    // FIXME: the window framework's modal dialog is not there yet; until it is, the question
    // ends as if it were closed, which is no "Yes", so nothing is done.
    return false;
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
