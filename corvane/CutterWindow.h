#pragma once

// The RTSP cutter's main window. It owns everything else: the RTSP client that shows, records and
// replays the stream, the clip list, the link to the expert station, the event names, the
// settings of "dvcutter.ini" and the command log, and wires them with signal connections. The
// window decides little itself: every in or out point and every start or stop of a recording goes
// to the expert station first and takes effect when it comes back (or at once through the link's
// loop-back while no expert station is connected).
//
// Everything runs on the GUI thread; the RTSP client's signals arrive queued from the library's
// threads. The questions and the legal notices wait in a loop of their own, so queued slots, the
// stream and the link keep running while one is open.

#include "corvane/ClipList.h"
#include "corvane/CommandLog.h"
#include "corvane/EventData.h"
#include "corvane/ExpertConnection.h"
#include "corvane/FrameCount.h"
#include "corvane/RtspClient.h"
#include "corvane/SettingsFile.h"

#include <QMainWindow>
#include <QString>
#include <QUrl>

#include <memory>

class QCloseEvent;
class QKeyEvent;
class QResizeEvent;
class QWheelEvent;
struct CutterWindowForm;

class CutterWindow : public QMainWindow {
    Q_OBJECT

public:
    // Shows itself, connects to the expert station and to the stream, and names the recording
    // of participant 1.
    explicit CutterWindow(QWidget* parent = nullptr);
    ~CutterWindow() override;

    // The parts the window owns, for the program's tests.
    RtspClient& rtspClient() { return rtsp; }
    ClipList& clips() { return clipList; }
    ExpertConnection& expertLink() { return expert; }
    const EventData& eventNames() const { return eventData; }
    const CommandLog& commandLog() const { return log; }

public slots:
    void on_btnExit_clicked();
    void on_btnReconnect_clicked();
    void on_btnStartRecording_clicked();
    void on_btnStopRecording_clicked();
    void stateChanged();
    void undoChanged(int steps);
    void restoreParticipant();
    void changedParticipant(int nr);
    void on_btnTrim_clicked();
    void clipSelected(int id);
    void clipPlay(int id);
    void onLogMessage(int t, QString msg);
    void onConnectionMessage(int level, QString msg);
    void onConnected(bool connected);
    void onInitialConnect();
    void onExpertReconnect();
    void timeLineUpdated();
    void on_btnTrimIn_clicked();
    void on_btnTrimOut_clicked();
    void onStartRecord();
    void onStopRecord();
    void on_btnUndo_2_clicked();
    void on_btnUndo_clicked();
    void on_btnInsElem_clicked();
    void on_btnSplitElem_clicked();
    void on_btnDelElem_clicked();
    void on_btnPlay_clicked();
    void on_btnPause_clicked();
    void on_btnLive_clicked();
    void on_btnRev_clicked();
    void on_btnSlowRev_clicked();
    void on_btnSlow_clicked();
    void onStatusChanged();
    void onSelectElementAt(FrameCount pos);
    void on_textAbout_anchorClicked(QUrl url);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void makeConnections();
    // Connects the link to "zav/ip" and "zav/port" as the settings file held them at the start;
    // nothing while an attempt is under way or a connection stands.
    void connectExpert();
    // Shows a question over the window and waits for it; true for yes. The window holds the
    // keyboard again afterwards.
    bool ask(const QString& question, const QString& yesText, const QString& noText,
             const QColor& color);
    // The Trim action (START/STOP, Space) at the picture shown.
    void cut();
    void trimIn();
    void trimOut();
    void deleteClip();
    // Seeks the replay by `frames` from the picture shown, within the recording.
    void step(qint64 frames);
    // Gives the recording's name to the RTSP client and the clip list, and reads the clip file
    // of that name back when there is one.
    void useRecordingName(const QString& path);

    // The widgets; the window owns them as its children, the form only their pointers.
    std::unique_ptr<CutterWindowForm> ui;
    RtspClient rtsp;
    ClipList clipList;
    ExpertConnection expert;
    EventData eventData;
    SettingsFile settings;
    CommandLog log;
};
