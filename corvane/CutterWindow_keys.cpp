// The operator's keys and the mouse wheel. The window holds the keyboard and its push buttons
// take no focus, so every key arrives here; keys without a meaning do nothing and go no further.

#include "corvane/CutterWindow.h"
#include "corvane/CutterWindowForm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QWheelEvent>

#include <algorithm>

namespace {

// One notch of a common wheel: 15 degrees in eighths of a degree.
constexpr int kNotch = 120;

} // namespace

void CutterWindow::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    const bool filePlaying = rtsp.IsFilePlaying();
    switch (event->key()) {
    case Qt::Key_Space:
        if (rtsp.IsRecording())
            cut();
        else if (filePlaying)
            rtsp.PauseToggle();
        break;
    case Qt::Key_C:
        connectExpert();
        break;
    case Qt::Key_D:
        // The link reports the close and is connected again 5000 ms later.
        expert.close();
        break;
    case Qt::Key_I:
        rtsp.ConnectLive();
        break;
    case Qt::Key_L:
    case Qt::Key_F11:
        on_btnLive_clicked();
        break;
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Insert:
    case Qt::Key_F1:
        if (filePlaying)
            clipList.insertElement(currentFrame);
        break;
    case Qt::Key_Delete:
    case Qt::Key_F3:
        if (filePlaying)
            deleteClip();
        else if (rtsp.IsRecording())
            clipList.undo();
        break;
    case Qt::Key_Home:
    case Qt::Key_F4:
        if (filePlaying)
            trimIn();
        break;
    case Qt::Key_End:
    case Qt::Key_F5:
        if (filePlaying)
            trimOut();
        break;
    case Qt::Key_Left:
        if (filePlaying)
            step(-1);
        break;
    case Qt::Key_Right:
        if (filePlaying)
            step(1);
        break;
    case Qt::Key_Up:
        if (filePlaying)
            clipList.selectPrevious();
        break;
    case Qt::Key_Down:
        if (filePlaying)
            clipList.selectNext();
        break;
    case Qt::Key_F6:
        if (filePlaying)
            rtsp.PauseToggle();
        break;
    case Qt::Key_F7:
        if (filePlaying)
            rtsp.Play();
        break;
    case Qt::Key_F8:
        ui->labelDebug->setVisible(ui->labelDebug->isHidden());
        break;
    default:
        break;
    }
}

void CutterWindow::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!rtsp.IsFilePlaying())
        return;
    // Truncated toward zero: a wheel that reports half notches moves once per whole notch.
    const int frames = event->angleDelta().y() / kNotch;
    if (frames != 0)
        step(frames);
}

// Frame numbers are unsigned: a step from the first picture, or from the invalid number a
// replay opens with, must neither wrap nor leave the recording.
void CutterWindow::step(qint64 frames)
{
    if (!rtsp.IsCurrentFrameValid())
        return;
    const FrameCount last = lastRecordedFrame;
    if (last == 0)
        return;
    const FrameCount from = std::min<FrameCount>(currentFrame, last);
    FrameCount to = from;
    if (frames < 0) {
        const FrameCount back = static_cast<FrameCount>(-frames);
        to = from > back ? from - back : 1;
    } else {
        const FrameCount ahead = static_cast<FrameCount>(frames);
        to = last - from > ahead ? from + ahead : last;
    }
    to = std::max<FrameCount>(to, 1);
    if (to != currentFrame)
        rtsp.GoTo(to);
}
