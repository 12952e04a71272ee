#pragma once

#include "framework/core/str.h"

#include <functional>

// The expert-connection dialog of the links: title "Expert Connection", the prompt "Enter Server
// IP and Port of Expert", a line edit preset with the stored connection, buttons "Ok" and
// "Cancel". Shown modally on the main thread.
struct uiDialogAnswer {
    // 0 "Ok" (or Return in the field), 1 "Cancel", -1 Escape or the window closed.
    int result = -1;
    // The text of the field when the dialog ended.
    vcore::str text;
};

uiDialogAnswer uiAskExpertConnection(const vcore::str& preset);

// Tests answer the dialog themselves; an empty function puts the dialog back. Answers the one
// it replaces.
using uiConnectDialog = std::function<uiDialogAnswer(const vcore::str& preset)>;
uiConnectDialog uiInstallConnectDialog(uiConnectDialog dialog);
