#include "kelvo/app/uiConnectDialog.h"

#include "framework/extras/vDialog.h"

#include <mutex>
#include <utility>

namespace {

std::mutex installed;
uiConnectDialog replacement;

uiDialogAnswer showDialog(const vcore::str& preset)
{
    // Over the desktop: the station's main window covers its screen as a rule. Always on top and
    // alone taking input, as the station waits for the answer.
    vwin::vDialog dialog(nullptr, u"Expert Connection", u"Enter Server IP and Port of Expert", u"Ok", u"Cancel", 1,
                         preset.getWCStr(), 0);
    uiDialogAnswer answer;
    answer.result = dialog.showModal(true, true);
    answer.text = dialog.resultText();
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
