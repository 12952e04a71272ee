#pragma once

#include "framework/win/vWidget.h"

namespace vwin {
class vMouseEvent;
class vWheelEvent;
} // namespace vwin

// The window the DV library shows its picture in: a plain child of the cutter's panel. A left
// press is the signal "clicked"; a turn of the wheel the signal "wheel" with the notches turned
// (int, positive away from the user).
class vVideo : public vwin::vWidget {
public:
    // A visible child of `parent` (borrowed).
    explicit vVideo(vwin::vWidget* parent);
    vVideo(const vVideo&) = delete;
    vVideo& operator=(const vVideo&) = delete;
    ~vVideo() override = default;

    void mouseEvent(vwin::vMouseEvent& e) override;
    void wheelEvent(vwin::vWheelEvent& e) override;
};
