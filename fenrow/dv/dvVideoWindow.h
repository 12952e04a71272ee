#pragma once

#include "framework/win/com_.h"
#include "platform/dshow/video.h"

namespace vvideo {

// The renderer's video window: a holder of its IVideoWindow, empty until it is filled from the
// renderer (ref), released by close and by its destructor.
class dvVideoWindow : public vwin::com_<IVideoWindow> {
public:
    dvVideoWindow() : vwin::com_<IVideoWindow>(IID_IVideoWindow) {}
    void close() override { vwin::com_<IVideoWindow>::close(); }
};

} // namespace vvideo
