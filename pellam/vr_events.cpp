// The host window's timers, mouse, wheel and keys.

#include "pellam/vr.h"

#include "framework/win/app.h"
#include "framework/win/vKeyEvent.h"
#include "framework/win/vMouseEvent.h"
#include "pellam/osdTime.h"
#include "platform/user/input.h"

#include <cstdint>
#include <cstdio>

namespace {

// One frame at 25 frames a second.
constexpr double kWheelStep = 0.04;

} // namespace

// Timers 1 and 2 are started only by a host that found an engine at start-up, timer 4 by every
// host, and timer 3 by the "done" command.
void vr::timerEvent(char id)
{
    switch (id) {
    case 1:
        // The three calls below use m_engine unchecked, and closeEvent leaves it null without
        // stopping this timer.
        if (!m_engine)
            return;
        reportPosition();
        showTime();
        reportPlugged();
        return;
    case 2:
        // Sent only if the first second brought no position report, plug report or key press.
        if (!m_activity)
            m_link.send(u"alive\n");
        m_activity = false;
        if (m_freeFloating) {
            setEraseColor(0);
            show();
            raiseNoTopMost();
            setFocus();
        }
        // One tick is enough: this makes the timer a single shot.
        killTimer(2);
        return;
    case 3:
        killTimers();
        m_engine.reset();
        vwin::quit(0);
        return;
    case 4:
        checkServed();
        return;
    default:
        return;
    }
}

void vr::reportPosition()
{
    if (!m_engine->isPlaying())
        return;
    const double p = m_engine->getposition();
    if (p == m_lastPosition)
        return;
    m_lastPosition = p;
    m_activity = true;
    // From 10 to 20, position 12.5 gives 0.25. After "stop" both ends are 0, and the test avoids
    // dividing by zero. The fraction isn't clamped.
    const double fraction = m_from < m_to ? (p - m_from) / (m_to - m_from) : 0.0;
    vcore::str report;
    report.sprintf(u"pos;%.3f;%.3f;%.3f;%.3f\n", p, fraction, m_from, m_to);
    m_link.send(report);
}

void vr::showTime()
{
    if (!m_engine->isPlaying() || !m_osd) {
        m_timeLabel.hide();
        return;
    }
    const osdTime time(m_engine->getposition() - m_startReference, m_offset);
    m_timeLabel.setText(time.text, time.color);
    m_timeLabel.show();
}

void vr::reportPlugged()
{
    // A report written while no station is connected is lost: the state counts as told only once
    // a station can hear it.
    if (!m_linkUp)
        return;
    const bool plugged = m_engine->plugged();
    if (plugged == m_plugged)
        return;
    // Only changes are sent. As m_plugged starts false, an engine not plugged in reports nothing
    // at first.
    m_plugged = plugged;
    m_link.send(plugged ? u"plugged in\n" : u"!plugged off!\n");
    m_activity = true;
}

void vr::mouseEvent(vwin::vMouseEvent& e)
{
    const int w = width();
    const int h = height();
    // Dragged by its middle while nobody places it.
    if (m_freeFloating && e.action() == vwin::vMouseEvent::actionMove && e.state() == MK_LBUTTON) {
        // A 320 x 240 window with the pointer at (1000, 500) moves to (840, 380). The state must
        // equal MK_LBUTTON exactly, so holding Ctrl as well prevents the drag.
        move(e.globalX() - totalWidth() / 2, e.globalY() - totalHeight() / 2, false);
        return;
    }
    if (!m_control || !m_engine || w <= 0 || h <= 0)
        return;
    const int held = e.stateAfter();
    const bool ctrl = (held & MK_CONTROL) != 0;
    // The middle button moves the picture's centre at any zoom, Ctrl with the left button only
    // above 1. The point is passed as a fraction of the window: x = 80 of 320 gives 0.25.
    if ((m_engine->zoomFactor() > 1 && (held & MK_LBUTTON) && ctrl) || (held & MK_MBUTTON)) {
        m_engine->midposition(static_cast<double>(e.x()) / w, static_cast<double>(e.y()) / h);
        return;
    }
    const bool press =
        e.action() == vwin::vMouseEvent::actionPress || e.action() == vwin::vMouseEvent::actionDoubleClick;
    // The second press of a quick pair arrives as a double-click, so both actions count. Ctrl is
    // left out because with the left button it moves the centre.
    if (press && !ctrl && (e.button() == 1 || e.button() == 2))
        m_engine->pause();
}

void vr::wheelEvent(vwin::vWheelEvent& e)
{
    std::printf("Pellam::wheelEvent v=%08x m_control=%d\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_engine.get())), m_control ? 1 : 0);
    std::fflush(stdout);
    if (!m_control || !m_engine)
        return;
    if (!(e.state() & (MK_CONTROL | MK_MBUTTON))) {
        // A delta of 0 counts as backwards, here and for the zoom below.
        m_engine->step(e.delta() < 1 ? -kWheelStep : kWheelStep);
        return;
    }
    std::printf(".");
    std::fflush(stdout);
    m_engine->zoom(m_engine->zoomFactor() + (e.delta() < 1 ? -1 : 1));
}

void vr::keyEvent(vwin::vKeyEvent& e)
{
    if (e.action() != vwin::vKeyEvent::actionKeyDown)
        return;
    // Unlike mouse and wheel, keys work without m_control.
    m_activity = true;
    e.accept();
    if (e.key() == VK_F7)
        vwin::quit(0);
    else if (e.key() == VK_F6)
        swapEngine();
}
