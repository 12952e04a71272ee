/*
 * Turns the window's left presses and wheel turns into signals for whoever is connected.
 */
#include "brisco/vVideo.h"

#include "framework/win/vMouseEvent.h"

vVideo::vVideo(vwin::vWidget* parent) : vWidget(parent, u"video", vwin::widgetFlag::visible)
{
}

void vVideo::mouseEvent(vwin::vMouseEvent& e)
{
    if (e.action() == vwin::vMouseEvent::actionPress && e.button() == 1)
        emitSignal(u"clicked");
}

void vVideo::wheelEvent(vwin::vWheelEvent& e)
{
    // Integer division drops part of a notch: 60 gives 0, and the signal still goes out.
    emitSignal(u"wheel", e.delta() / 120);
}
