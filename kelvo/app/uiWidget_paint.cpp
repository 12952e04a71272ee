// The widget's picture: the active panel painted into the back buffer, and the buffer copied to
// the window around the video window's rectangle.

#include "kelvo/app/uiWidget.h"

#include "framework/win/vPainter.h"

#include <algorithm>
#include <cstdint>

namespace {

int clampTo(int64_t v, int high)
{
    return static_cast<int>(std::clamp<int64_t>(v, 0, high));
}

} // namespace

void uiWidget::paintEvent(vwin::vPainter& painter)
{
    const vwin::vRect client = clientRect();
    const int w = client.width();
    const int h = client.height();
    if (w < 1 || h < 1 || !_backBuffer.create(w, h, 32))
        return;
    if (_active)
        _active->paint(_backBuffer);
    copyBuffer(painter, w, h);
}

bool uiWidget::videoRect(RECT& r)
{
    uiObject* video = find(u"", u"uiVideoCore");
    if (!video || video->attrInt(u"uishow") == 0)
        return false;
    const int x = video->attrInt(u"uix");
    const int y = video->attrInt(u"uiy");
    r = RECT{x, y, static_cast<LONG>(static_cast<int64_t>(x) + video->attrInt(u"uiwidth")),
             static_cast<LONG>(static_cast<int64_t>(y) + video->attrInt(u"uiheight"))};
    return true;
}

// Four bands around the video: the full width above it, the parts left and right of it, and the
// full width below it. The video window paints its rectangle itself.
void uiWidget::copyBuffer(vwin::vPainter& painter, int w, int h)
{
    RECT video;
    if (!videoRect(video)) {
        painter.blit(0, 0, w, h, _backBuffer, 0, 0);
        return;
    }
    const int left = clampTo(video.left, w);
    const int top = clampTo(video.top, h);
    const int right = std::max(left, clampTo(video.right, w));
    const int bottom = std::max(top, clampTo(video.bottom, h));
    const RECT bands[] = {
        {0, 0, w, top},
        {0, top, left, bottom},
        {right, top, w, bottom},
        {0, bottom, w, h},
    };
    for (const RECT& b : bands)
        if (b.right > b.left && b.bottom > b.top)
            painter.blit(b.left, b.top, b.right - b.left, b.bottom - b.top, _backBuffer, b.left, b.top);
}
