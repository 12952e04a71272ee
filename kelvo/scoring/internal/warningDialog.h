#pragma once

#include "framework/core/str.h"
#include "platform/types.h"

#include <functional>

namespace kelvo::scoring {

// The controller's yes/no warning: caption "Warning", the question, the buttons "Yes" and "No",
// modal on `owner`. True only for "Yes".
bool askWarning(HWND owner, const vcore::str& question);

// Tests answer the question themselves; an empty function puts the dialog back. Answers the one
// it replaces.
using warningDialog = std::function<bool(const vcore::str& question)>;
warningDialog installWarningDialog(warningDialog dialog);

} // namespace kelvo::scoring
