#pragma once

#include "framework/win/vWidget.h"

class vr;

// The host's video window: a black child of the host window in which the engine shows its
// video. Its mouse and keys act as the host's own.
class videoframe : public vwin::vWidget {
public:
    // `host` is borrowed: the host window owns this window and outlives it.
    explicit videoframe(vr& host);

protected:
    void mouseEvent(vwin::vMouseEvent& e) override;
    void keyEvent(vwin::vKeyEvent& e) override;
    void wheelEvent(vwin::vWheelEvent& e) override;

private:
    vr& m_host;
};
