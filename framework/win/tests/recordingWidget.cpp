/*
 * Records a widget's events by type: mouse, wheel and resize data go into vectors, paints into a
 * counter, and most handlers add a "name:event" entry to the shared journal. The accept flags and
 * hooks then settle the answer given to the framework. The pumps at the end deliver queued
 * messages, which is what makes posted events reach these handlers.
 */
#include "framework/win/tests/recordingWidget.h"

#include "framework/win/vKeyEvent.h"
#include "framework/win/vMouseEvent.h"
#include "platform/user/messages.h"
#include "tests/support/waitFor.h"

namespace vtest {

RecordingWidget::RecordingWidget(const char* name, std::vector<std::string>& journal, vwin::vWidget* parent,
                                 RECT rect, uint32_t flags)
    : vwin::vWidget(parent, nullptr, flags | vwin::widgetFlag::doNotCreate), name_(name), journal_(journal)
{
    // The base was told not to create the window, so creation happens here, where the members
    // exist and virtual calls reach this class's overrides.
    create();
    setTotalGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    pumpWidgets();
}

RecordingWidget::~RecordingWidget()
{
    // The journal and the hooks belong to the test: nothing more is noted while the window goes.
    onUser = nullptr;
    onMouse = nullptr;
    // Done in the destructor body, while the members that the overrides use still exist.
    destroy();
}

void RecordingWidget::note(const std::string& what)
{
    journal_.push_back(name_ + ":" + what);
}

void RecordingWidget::mouseEvent(vwin::vMouseEvent& e)
{
    // Moves leave no record, as their number depends on the system, but they still pass through
    // acceptMouse and onMouse below.
    if (e.action() != vwin::vMouseEvent::actionMove) {
        mice.push_back(MouseRecord{e.action(), e.button(), e.x(), e.y(), e.globalX(), e.globalY()});
        note("mouse");
    }
    if (!acceptMouse)
        e.ignore();
    // Runs last, so the hook can overrule the answer that acceptMouse gave.
    if (onMouse)
        onMouse(e);
}

void RecordingWidget::wheelEvent(vwin::vWheelEvent& e)
{
    wheelDeltas.push_back(e.delta());
    note("wheel");
    if (acceptWheel)
        e.accept();
}

void RecordingWidget::keyEvent(vwin::vKeyEvent& e)
{
    note("key");
    if (acceptKeys)
        e.accept();
}

void RecordingWidget::enterEvent()
{
    note("enter");
}

void RecordingWidget::leaveEvent()
{
    note("leave");
}

void RecordingWidget::focusInEvent(HWND)
{
    note("focus");
}

bool RecordingWidget::closeEvent()
{
    note("close");
    return allowClose;
}

bool RecordingWidget::userEvent(int n, WPARAM wParam, LPARAM lParam)
{
    return onUser ? onUser(n, wParam, lParam) : false;
}

void RecordingWidget::resizeEvent(int w, int)
{
    sizes.push_back(w);
}

void RecordingWidget::paintEvent(vwin::vPainter&)
{
    ++paints;
}

void pumpWidgets()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool pumpWidgetsUntil(const std::function<bool()>& condition)
{
    return waitFor(condition, kDefaultDeadline, [] {
        pumpWidgets();
        // Sleeps until a message arrives, but for 20 ms at most, so a condition that changes
        // without a message is still noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        pumpWidgets();
    });
}

} // namespace vtest
