// The host replay object's window: where it lies on the screen, which the host's window follows,
// and what it shows where the host's window is not.

#include "kelvo/replay/OxbelCore2.h"

#include "framework/win/vFont.h"
#include "framework/win/vPainter.h"
#include "framework/win/vRect.h"
#include "platform/gdi/text.h"
#include "platform/user/window.h"

void OxbelCore2::resizeEvent(int, int)
{
    sendGeometry();
    vwin::vWidget::invalidate();
}

void OxbelCore2::moveEvent(int, int)
{
    sendGeometry();
}

// The host's window takes the screen rectangle of this window's client area.
void OxbelCore2::sendGeometry()
{
    POINT origin{0, 0};
    ClientToScreen(winId(), &origin);
    const vwin::vRect client = clientRect();
    _manager.windowGeometry(origin.x, origin.y, client.width(), client.height());
}

void OxbelCore2::paintEvent(vwin::vPainter& painter)
{
    const vwin::vRect client = clientRect();
    painter.fillRect(client, 0xFF000000);
    vwin::vFont font;
    // Weight 75 is bold; a negative height is the characters' own.
    font.create(u"Arial", -(client.height() / 10), 75, 0, 0, 0);
    const HFONT previous = painter.font();
    if (font.initialized())
        painter.setFont(font);
    painter.setOpaque(false);
    painter.setColor(0xFF202030);
    painter.drawText(client, DT_CENTER | DT_VCENTER | DT_SINGLELINE, u"NO VIDEO");
    // The font goes with this call; the painter must not keep it.
    painter.setFont(previous);
    _manager.messages().paint(painter, client.width(), client.height());
}
