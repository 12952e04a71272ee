#pragma once

#include "framework/core/export.h"
#include "framework/win/vWidget.h"

#include <cstdint>

namespace vwin {

// The base of the framework's buttons: a widget that is up or pressed, and that comes up again
// by itself after a click unless told otherwise.
class V_EXPORT vButton : public vWidget {
public:
    // `parent` is borrowed; `name` is copied and becomes the window text.
    vButton(vWidget* parent, const char16_t* name, uint32_t flags) : vWidget(parent, name, flags) {}

    bool isPressed() const { return _pressed; }
    bool autoRelease() const { return _autoRelease; }
    void setAutoRelease(bool on) { _autoRelease = on; }

protected:
    bool _pressed = false;
    bool _autoRelease = true;
};

} // namespace vwin
