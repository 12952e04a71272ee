#include "kelvo/app/uiConnectDialog.h"

#include <mutex>
#include <utility>

namespace {

std::mutex installed;
uiConnectDialog replacement;

uiDialogAnswer showDialog(const vcore::str& preset)
{
    // FIXME: the window framework's modal dialog is not there yet; until it is, the dialog ends
    // as if it were closed, and nothing changes.
    uiDialogAnswer answer;
    answer.text = preset;
    return answer;
}

} // namespace

uiDialogAnswer uiAskExpertConnection(const vcore::str& preset)
{
    uiConnectDialog dialog;
    {
        std::lock_guard<std::mutex> guard(installed);
        dialog = replacement;
    }
    return dialog ? dialog(preset) : showDialog(preset);
}

uiConnectDialog uiInstallConnectDialog(uiConnectDialog dialog)
{
    std::lock_guard<std::mutex> guard(installed);
    std::swap(replacement, dialog);
    return dialog;
}
