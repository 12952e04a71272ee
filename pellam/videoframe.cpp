#include "pellam/videoframe.h"

#include "framework/win/vKeyEvent.h"
#include "framework/win/vMouseEvent.h"
#include "pellam/vr.h"

#include <cstdio>

namespace {

constexpr uint32_t kVideoFlags = 0x100000;

} // namespace

videoframe::videoframe(vr& host) : vwin::vWidget(&host, u"Video", kVideoFlags), m_host(host)
{
    // Plain black until an engine draws there.
    setEraseColor(0);
}

void videoframe::mouseEvent(vwin::vMouseEvent& e)
{
    // The video window lies at the host's origin: its points are the host's.
    m_host.mouseEvent(e);
}

void videoframe::keyEvent(vwin::vKeyEvent& e)
{
    m_host.keyEvent(e);
    e.accept();
}

void videoframe::wheelEvent(vwin::vWheelEvent&)
{
    std::printf("videoframe::wheelEvent\n");
    std::fflush(stdout);
}
