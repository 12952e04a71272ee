// The replay object's window: the video area above the message bands, what it paints around the
// plug-in's window, and the time display it publishes.

#include "kelvo/replay/OxbelDirect.h"

#include "framework/win/vPainter.h"
#include "framework/win/vRect.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/replay/internal/numbers.h"
#include "kelvo/replay/internal/timeText.h"
#include "platform/user/window.h"

#include <cmath>

void OxbelDirect::resizeEvent(int, int)
{
    layout();
}

// The plug-in fits its video into the area above the bands.
void OxbelDirect::layout()
{
    const vwin::vRect client = clientRect();
    if (_entries.resize)
        _entries.resize(client.width(), _messages.videoHeight(client.height()), 0);
    vwin::vWidget::invalidate();
}

void OxbelDirect::paintEvent(vwin::vPainter& painter)
{
    const vwin::vRect client = clientRect();
    const int videoHeight = _messages.videoHeight(client.height());
    fillBesideVideo(painter, videoHeight);
    _messages.paint(painter, client.width(), client.height());
}

// The plug-in keeps its picture's shape: the strips its window leaves at the sides are black.
void OxbelDirect::fillBesideVideo(vwin::vPainter& painter, int videoHeight)
{
    const HWND video = GetWindow(winId(), GW_CHILD);
    if (!video)
        return;
    RECT r{};
    GetWindowRect(video, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(nullptr, winId(), corners, 2);
    const int width = clientRect().width();
    if (corners[0].x > 0)
        painter.fillRect(vwin::vRect(0, 0, corners[0].x, videoHeight), 0xFF000000);
    if (width - corners[1].x > 0)
        painter.fillRect(vwin::vRect(corners[1].x, 0, width - corners[1].x, videoHeight), 0xFF000000);
}

void OxbelDirect::timerEvent(char id)
{
    if (id == 1)
        showTime();
}

// The position goes to the tree by a posted message, as a status of the main window's queue.
void OxbelDirect::showTime()
{
    if (!_entries.getposition)
        return;
    double p = position();
    if (!std::isfinite(p))
        p = 0.0;
    const double fraction = _rangeFrom < _rangeTo ? (p - _rangeFrom) / (_rangeTo - _rangeFrom) : 0.0;
    vcore::str ratio;
    ratio.sprintf(u"%.5f", fraction);
    vcore::str milliseconds;
    milliseconds.sprintf(u"%d", kelvo::replay::truncated(p * 1000.0));
    const vcore::str text = kelvo::replay::timeText(p, _marks[0]);
    uiCmd cmd(u"info", u"video_time", text.getWCStr(), ratio.getWCStr(), milliseconds.getWCStr());
    if (uiObject* top = rootObject())
        top->post(&cmd);
}
