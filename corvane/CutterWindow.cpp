#include "corvane/CutterWindow.h"

// The window's start, its wiring, its fonts and its end. What each slot does is in
// CutterWindow_actions.cpp, the keys and the wheel in CutterWindow_keys.cpp, the participant's
// recording name in CutterWindow_participant.cpp.

#include "corvane/ClipListWidget.h"
#include "corvane/CutterWindowForm.h"
#include "corvane/DroppedFrameWidget.h"
#include "corvane/QuestionWidget.h"
#include "corvane/RtspWidget.h"
#include "corvane/TimeLineWidget.h"
#include "corvane/SettingsFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontInfo>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBrowser>

#include <algorithm>

namespace {

const char kVersion[] = "3.9.02";
// Percent of the window's height: the time line's stretch among the window's rows.
constexpr int kTimeLineShare = 6;

} // namespace

CutterWindow::CutterWindow(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<CutterWindowForm>()),
      settings("dvcutter.ini")
{
    registerFrameCount();
    registerClip();
    ui->setupUi(this);
    setFocusPolicy(Qt::StrongFocus);

    // Without a log the cutter works the same.
    log.open();

    makeConnections();

    setWindowTitle(QString("Corvane %1").arg(kVersion));
    ui->textAbout->setHtml(
        QString("<html><body style=\"background-color: #222; font-family:'Calibra'; "
                "font-size:12pt;\"><center>%1 <a href=\"about\" style=\"color: #888\">[click "
                "here for about]</a></center></body></html>")
            .arg(windowTitle()));
    ui->labelDebug->hide();

    connectExpert();

    clipList.clear();
    rtsp.setFileName("temp");
    clipList.setMetaDataFile("temp");

    ui->stackedButtons->setCurrentIndex(0);

    if (settings.value("gui/fullscreen", true).toBool()) {
        // Only a window manager acts on the full-screen request; without one the window takes
        // the screen's place itself.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            setGeometry(screen->geometry());
        showFullScreen();
    } else {
        show();
    }
    grabKeyboard();
    QCoreApplication::processEvents();

    rtsp.ConnectLive();
    changedParticipant(1);
}

CutterWindow::~CutterWindow()
{
    log.close();
    ui.reset();
}

void CutterWindow::makeConnections()
{
    const auto queued = Qt::QueuedConnection;
    CutterWindowForm& f = *ui;
    // The newest picture only: a busy GUI thread skips pictures rather than fall behind.
    connect(&rtsp, &RtspClient::signalPictureWaiting, f.rtsp, [this, video = f.rtsp] {
        const QImage picture = rtsp.takePicture();
        if (!picture.isNull())
            video->OnFrame(picture);
    }, queued);
    connect(&rtsp, &RtspClient::signalLogMessage, this, &CutterWindow::onLogMessage, queued);
    connect(&rtsp, &RtspClient::signalStateChanged, this, &CutterWindow::stateChanged, queued);
    connect(&rtsp, &RtspClient::signalStatusChanged, this, &CutterWindow::onStatusChanged, queued);
    connect(&rtsp, &RtspClient::signalTime, f.labelTitle, &QLabel::setText, queued);
    // Every clip time is shown at the rate of the moment: a measured or set rate redraws them
    // (the clock follows with its own signalTime).
    connect(&rtsp, &RtspClient::signalFrameRateChanged, this, [this, rows = f.cliplist] {
        rows->updateFromClipList(clipList);
        timeLineUpdated();
    }, queued);
    connect(&rtsp, &RtspClient::signalWarningCounter, f.labelDebug, &QLabel::setText, queued);
    connect(&rtsp, &RtspClient::signalConnected, f.widgetDroppedFrame,
            &DroppedFrameWidget::onConnected, queued);
    connect(&rtsp, &RtspClient::signalDisconnected, f.widgetDroppedFrame,
            &DroppedFrameWidget::onDisconnected, queued);
    connect(&rtsp, &RtspClient::signalDroppedFrame, f.widgetDroppedFrame,
            &DroppedFrameWidget::onDroppedFrame, queued);
    connect(&clipList, &ClipList::updated, f.cliplist, &ClipListWidget::updateFromClipList);
    connect(&clipList, &ClipList::clipUpdated, f.cliplist, &ClipListWidget::updateFromClip);
    connect(&clipList, &ClipList::undoChanged, this, &CutterWindow::undoChanged);
    connect(&clipList, &ClipList::sendTrimIn, &expert, &ExpertConnection::sendTrimIn);
    connect(&clipList, &ClipList::sendTrimOut, &expert, &ExpertConnection::sendTrimOut);
    connect(&clipList, &ClipList::sendTrimInOut, &expert, &ExpertConnection::sendTrimInOut);
    connect(&clipList, &ClipList::updated, this, &CutterWindow::timeLineUpdated);
    connect(&clipList, &ClipList::clipUpdated, this, &CutterWindow::timeLineUpdated);
    connect(&rtsp, &RtspClient::signalFrameCounterChanged, this, &CutterWindow::timeLineUpdated,
            queued);
    connect(f.timeline, &TimeLineWidget::signalSelectOnPos, this,
            &CutterWindow::onSelectElementAt);
    connect(f.timeline, &TimeLineWidget::signalGoTo, &rtsp, &RtspClient::GoTo);
    connect(f.cliplist, &ClipListWidget::selected, this, &CutterWindow::clipSelected);
    connect(&clipList, &ClipList::clipSelected, this, &CutterWindow::clipSelected);
    connect(&clipList, &ClipList::clipSelectedByUser, this, &CutterWindow::clipSelected);
    connect(f.rtsp, &RtspWidget::signalPauseToggle, &rtsp, &RtspClient::PauseToggle);
    connect(f.rtsp, &RtspWidget::signalLive, &rtsp, &RtspClient::Live);
    connect(&expert, &ExpertConnection::changedElementName, &clipList, &ClipList::setElementName);
    connect(&expert, &ExpertConnection::changedUnderReview, &clipList, &ClipList::setUnderReview);
    // The list is emptied before the window names the new participant's recording.
    connect(&expert, &ExpertConnection::changedParticipant, &clipList, &ClipList::clearAll);
    connect(&expert, &ExpertConnection::changedParticipant, this,
            &CutterWindow::changedParticipant);
    connect(&expert, &ExpertConnection::setTrimIn, &clipList, &ClipList::setTrimIn);
    connect(&expert, &ExpertConnection::setTrimOut, &clipList, &ClipList::setTrimOut);
    // A start or stop takes effect after the link has parsed the whole chunk it came in.
    connect(&expert, &ExpertConnection::startRecord, this, &CutterWindow::onStartRecord, queued);
    connect(&expert, &ExpertConnection::stopRecord, this, &CutterWindow::onStopRecord, queued);
    connect(&expert, &ExpertConnection::signalEventName, &eventData, &EventData::onEventName);
    connect(&expert, &ExpertConnection::signalCategoryName, &eventData,
            &EventData::onCategoryName);
    connect(&expert, &ExpertConnection::signalSegmentName, &eventData,
            &EventData::onSegmentName);
    connect(&expert, &ExpertConnection::signalAddParticipant, &eventData,
            &EventData::onParticipant);
    connect(&expert, &ExpertConnection::signalLogMessage, this,
            &CutterWindow::onConnectionMessage, queued);
    connect(&expert, &ExpertConnection::signalConnected, this, &CutterWindow::onConnected);
    connect(&expert, &ExpertConnection::signalInitialConnect, this,
            &CutterWindow::onInitialConnect);
}

void CutterWindow::connectExpert()
{
    // The settings as they were read at the start: the file is never read again.
    const QString host = settings.value("zav/ip", "localhost").toString();
    const quint16 port = static_cast<quint16>(settings.value("zav/port", 1009).toUInt());
    // The socket's own rule: an attempt under way or a connection that stands is left alone.
    if (expert.state() != QAbstractSocket::UnconnectedState)
        return;
    expert.connectToHost(host, port, QIODevice::ReadWrite);
}

void CutterWindow::resizeEvent(QResizeEvent* event)
{
    const int h = event->size().height();
    // Below 40 pixels the font keeps the smallest size there is.
    QFont windowFont = font();
    windowFont.setPixelSize(std::max(1, h / 40));
    QApplication::setFont(windowFont);
    setFont(windowFont);
    QFont statusFont = windowFont;
    statusFont.setPixelSize(std::max(1, h / 60));
    ui->labelConnection->setFont(statusFont);
    ui->labelStatus->setFont(statusFont);
    // The time line's share of the window, whatever the clip rows or the debug line take.
    ui->timeline->setFixedHeight(std::max(1, h * kTimeLineShare / 100));
    QMainWindow::resizeEvent(event);
    timeLineUpdated();
}

void CutterWindow::closeEvent(QCloseEvent* event)
{
    if (ask("Do you want to quit the Program?", "Quit!", "Cancel", QColor(0x60, 0x00, 0x00)))
        event->accept();
    else
        event->ignore();
}

bool CutterWindow::ask(const QString& question, const QString& yesText, const QString& noText,
                       const QColor& color)
{
    int answer = 0;
    {
        QuestionWidget widget(this, question, yesText, noText, color);
        answer = widget.waitForAnswer();
    }
    grabKeyboard();
    return answer == 1;
}
