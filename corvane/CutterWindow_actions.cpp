// What the main window does when the operator acts, when the expert station speaks and when the
// stream changes state.

#include "corvane/AboutWidget.h"
#include "corvane/ClipListWidget.h"
#include "corvane/CutterWindow.h"
#include "corvane/CutterWindowForm.h"
#include "corvane/TimeLineWidget.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace {

// A lost or failed connection to the expert station is tried again after this long.
constexpr int kReconnectMs = 5000;

} // namespace

void CutterWindow::on_btnExit_clicked()
{
    // The close event asks first.
    close();
}

void CutterWindow::on_btnReconnect_clicked()
{
    connectExpert();
    rtsp.ConnectLive();
}

void CutterWindow::on_btnStartRecording_clicked()
{
    // The recording starts when "XR" comes back.
    expert.sendRecStart();
}

void CutterWindow::on_btnStopRecording_clicked()
{
    if (ask("Do you want to stop Recording?", "Stop!", "Cancel", Qt::black))
        expert.sendRecStop();
}

void CutterWindow::stateChanged()
{
    const bool recording = rtsp.IsRecording();
    ui->btnStartRecording->setEnabled(!recording);
    ui->btnStopRecording->setEnabled(recording);
    onStatusChanged();
    ui->stackedButtons->setCurrentIndex(recording ? 1 : rtsp.IsRecorded() ? 2 : 0);
}

void CutterWindow::undoChanged(int steps)
{
    ui->btnUndo->setEnabled(steps > 0);
    ui->btnUndo_2->setEnabled(steps > 0);
}

void CutterWindow::on_btnTrim_clicked()
{
    cut();
}

void CutterWindow::cut()
{
    // A recording still waiting for its first live picture has no position to cut at: the
    // picture shown is the stream's, not the recording's.
    if (rtsp.IsWaitingForPicture())
        return;
    clipList.trimAt(currentFrame);
}

void CutterWindow::clipSelected(int id)
{
    if (rtsp.IsRecording()) {
        // The row marked itself when it was clicked; while recording nothing is selected.
        ui->cliplist->setSelected(clipList.selected());
    } else {
        ui->cliplist->setSelected(id);
        clipList.setSelected(id);
        const Clip& clip = clipList.clip(id);
        if (clip.trimIn < clip.trimOut)
            rtsp.PlaySequence(clip.trimIn, clip.trimOut, true);
    }
    onStatusChanged();
}

void CutterWindow::clipPlay(int id)
{
    if (rtsp.IsRecording())
        return;
    const Clip& clip = clipList.clip(id);
    if (clip.trimIn < clip.trimOut)
        rtsp.PlaySequence(clip.trimIn, clip.trimOut, true);
}

void CutterWindow::onLogMessage(int t, QString msg)
{
    log.write(t, msg);
    if (t < 3)
        return;
    const QFontMetrics metrics(ui->labelStatus->font());
    ui->labelStatus->setText(
        metrics.elidedText(msg, Qt::ElideMiddle, ui->labelStatus->width() - 2));
}

void CutterWindow::onConnectionMessage(int level, QString msg)
{
    if (level > 0)
        log.write(level, msg);
    ui->labelConnection->setText(msg);
}

void CutterWindow::onConnected(bool connected)
{
    ui->infoConnection->setStyleSheet(connected ? "background-color: rgb(0, 255, 0);"
                                                : "background-color: rgb(128, 0, 0);");
    if (!connected)
        QTimer::singleShot(kReconnectMs, this, &CutterWindow::onExpertReconnect);
}

void CutterWindow::onInitialConnect()
{
    expert.sendInitialRequest();
}

void CutterWindow::onExpertReconnect()
{
    connectExpert();
}

void CutterWindow::timeLineUpdated()
{
    ui->timeline->updateTimeLine(clipList, currentFrame, lastRecordedFrame);
}

void CutterWindow::on_btnTrimIn_clicked()
{
    trimIn();
}

void CutterWindow::on_btnTrimOut_clicked()
{
    trimOut();
}

// The points go to the expert station; the clip list takes them when they come back.
void CutterWindow::trimIn()
{
    const int s = clipList.selected();
    if (s <= 0)
        return;
    FrameCount in = clipList.clip(s).trimIn;
    FrameCount out = clipList.clip(s).trimOut;
    const FrameCount c = currentFrame;
    if (out != 0 && c > out) {
        // Past the end the clip grows to the right.
        out = c;
        expert.sendTrimOut(s, c);
    } else {
        in = c;
        expert.sendTrimIn(s, c);
    }
    expert.sendTrimInOut(s, in, out);
    if (in < out)
        rtsp.PlaySequence(in, out, rtsp.IsPlaying());
}

void CutterWindow::trimOut()
{
    const int s = clipList.selected();
    if (s <= 0)
        return;
    const FrameCount in = clipList.clip(s).trimIn;
    const FrameCount c = currentFrame;
    if (c < in)
        return;
    expert.sendTrimOut(s, c);
    expert.sendTrimInOut(s, in, c);
    rtsp.PlaySequence(in, c, rtsp.IsPlaying());
}

void CutterWindow::onStartRecord()
{
    // An "XR" during a recording starts nothing new: the clips stay with the recording they cut.
    if (rtsp.IsRecording())
        return;
    clipList.clear();
    rtsp.StartRecord();
}

void CutterWindow::onStopRecord()
{
    rtsp.StopRecord();
}

void CutterWindow::on_btnUndo_2_clicked()
{
    clipList.undo();
}

void CutterWindow::on_btnUndo_clicked()
{
    clipList.undo();
}

void CutterWindow::on_btnInsElem_clicked()
{
    clipList.insertElement(currentFrame);
}

void CutterWindow::on_btnSplitElem_clicked()
{
    clipList.splitElement(currentFrame);
}

void CutterWindow::on_btnDelElem_clicked()
{
    deleteClip();
}

void CutterWindow::deleteClip()
{
    if (ask("Do you want to delete this Clip?", "Delete!", "Cancel", Qt::black))
        clipList.deleteElement();
}

void CutterWindow::on_btnPlay_clicked()
{
    rtsp.Play();
}

void CutterWindow::on_btnPause_clicked()
{
    rtsp.PauseToggle();
}

void CutterWindow::on_btnLive_clicked()
{
    rtsp.Live();
    clipList.selectNone();
}

void CutterWindow::on_btnRev_clicked()
{
    rtsp.SetSpeed(-1.0);
}

void CutterWindow::on_btnSlowRev_clicked()
{
    rtsp.SetSpeed(-0.25);
}

void CutterWindow::on_btnSlow_clicked()
{
    rtsp.SetSpeed(0.25);
}

void CutterWindow::onStatusChanged()
{
    const int s = clipList.selected();
    const Clip& clip = clipList.clip(s);
    const bool filePlaying = rtsp.IsFilePlaying();
    ui->timeline->setFilePlaying(s > 0 || filePlaying);
    for (QPushButton* b : {ui->btnInsElem, ui->btnSplitElem, ui->btnTrimIn, ui->btnTrimOut})
        b->setEnabled(s > 0);
    ui->btnDelElem->setEnabled(s > 0 && clip.trimIn != 0 && clip.trimOut != 0 &&
                               clip.trimIn <= clip.trimOut);
    for (QPushButton* b :
         {ui->btnPause, ui->btnRev, ui->btnSlowRev, ui->btnSlow, ui->btnPlay, ui->btnLive})
        b->setEnabled(filePlaying);
    ui->btnPause->setText(rtsp.IsPlaying() ? "PAUSE" : "RESUME");
}

void CutterWindow::onSelectElementAt(FrameCount pos)
{
    if (rtsp.IsRecording())
        return;
    clipList.selectElementAt(pos);
}

void CutterWindow::on_textAbout_anchorClicked(QUrl)
{
    {
        AboutWidget about(this);
        about.waitForClose();
    }
    grabKeyboard();
}
