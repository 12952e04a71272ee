#include "corvane/RtspClient.h"

#include "corvane/RecordingFiles.h"
#include "corvane/SettingsFile.h"
#include "strelka/CZuzozizOubeLib.h"

#include <QDate>
#include <QThread>
#include <QTime>

#include <cstdio>
#include <cstring>

namespace {

// The library's lines are formatted into a buffer of this many characters, terminator included.
const int kLibraryLineRoom = 255;
// A line of the log file keeps this many characters of its text.
const int kLogTextRoom = 512;
const int kLogLockWaitMs = 100;
// A recording started before its stream waits this long for the first live picture: as long as
// the library waits for a stream to play.
const int kLivePictureWaitMs = 60000;

} // namespace

RtspClient::RtspClient(QObject* parent, const MonotonicClock* clock)
    : QObject(parent), clock(clock)
{
    registerFrameCount();

    const SettingsFile settings("rtsp.ini");
    url = settings.value("rtsp/stream1", QString()).toString();
    useVLC = settings.value("rtsp/useVLC", false).toBool();
    transcodeBitrate = settings.value("rtsp/transcodeBitrate", 0).toInt();

    lib = std::make_unique<RtspLib::CZuzozizOubeLib>();
    lib->setLogCallback(&RtspClient::logCallback, this);

    const QDate today = QDate::currentDate();
    const QChar zero('0');
    logFile.setFileName(QString("Corvane_%1%2%3.log")
                            .arg(today.year(), 4, 10, zero)
                            .arg(today.month(), 2, 10, zero)
                            .arg(today.day(), 2, 10, zero));
    // Without a log file the client works the same; its lines are dropped.
    logFile.open(QIODevice::ReadWrite | QIODevice::Append);

    pendingWait.setSingleShot(true);
    pendingWait.setInterval(kLivePictureWaitMs);
    connect(&pendingWait, &QTimer::timeout, this, &RtspClient::giveUpWaitingRecording);

    connect(&vlc, &VLCClient::signalLog, this, [this](const QString& line) { writeLog(line); });
    if (useVLC) {
        vlc.setSource(url);
        vlc.setBitrate(transcodeBitrate);
        writeLog(QString("VLC=%1").arg(vlc.path()));
    }
}

RtspClient::~RtspClient()
{
    closing = true;
    blockSignals(true);
    lib->setLogCallback(nullptr, nullptr);
    if (recordingActive)
        lib->recordingStop(liveStreamId);
    if (filePlaying)
        lib->playFileStop();
    if (liveStreamId != 0)
        lib->streamingStop(liveStreamId);
    // Also cancels a start still under way and waits for the library's threads.
    lib.reset();
}

void RtspClient::writeLog(const QString& text)
{
    if (!logLock.tryLock(kLogLockWaitMs))
        return;
    if (logFile.isOpen()) {
        const QTime now = QTime::currentTime();
        const QChar zero('0');
        const QString line =
            QString("%1:%2:%3.%4: [%5] ")
                .arg(now.hour(), 2, 10, zero)
                .arg(now.minute(), 2, 10, zero)
                .arg(now.second(), 2, 10, zero)
                .arg(now.msec(), 3, 10, zero)
                .arg(reinterpret_cast<quintptr>(QThread::currentThreadId())) +
            text.left(kLogTextRoom) + "\r\n";
        logFile.write(line.toLatin1());
        logFile.flush();
    }
    logLock.unlock();
}

void RtspClient::setFileName(QString sFile)
{
    fileName = sFile;
    vlc.setOutputName(sFile);
    writeLog(QString("setFileName: %1").arg(sFile));
    recorded = false;
    // A recording made under this name before (by an earlier run, or before another participant
    // came) can be replayed at once, over its whole length. The counters of a recording under
    // way, or waiting for its first picture, stay its own.
    if (!IsRecording() && !sFile.isEmpty() && RecordingFiles::replayable(sFile)) {
        recorded = true;
        recordedFileName = sFile;
        lastRecordedFrame = RecordingFiles::indexedFrames(sFile);
    }
}

void RtspClient::statusCallback(void* user, RtspLib::_eSTATUS_MSG message,
                                RtspLib::_uStatusVal* value)
{
    static_cast<RtspClient*>(user)->handleStatus(message, value);
}

void RtspClient::handleStatus(RtspLib::_eSTATUS_MSG message, const RtspLib::_uStatusVal* value)
{
    if (closing)
        return;
    if (message != RtspLib::STATUS_STARTED && message != RtspLib::STATUS_REFUSED) {
        writeLog(QString(" --- rtsp-lib --- STATUS: status=%1").arg(static_cast<int>(message)));
        emit signalStatusChanged();
        return;
    }
    // A refusal carries no value; a start that failed carries the id 0.
    if (value && value->streamId != 0) {
        liveStreamId = value->streamId;
        streaming = true;
        currentFrame = 1;
        emit signalLogMessage(3, QString("Rtsp-Video successfully connected to %1").arg(url));
        emit signalConnected();
        return;
    }
    emit signalLogMessage(3, QString("ERROR: Rtsp-Video cannot connected to %1").arg(url));
    emit signalDisconnected();
    // A start that ended without a stream brings no picture for a recording that waits for
    // one. A refusal does not end it: the start under way still reports.
    if (message == RtspLib::STATUS_STARTED && recordPending)
        QMetaObject::invokeMethod(this, &RtspClient::giveUpWaitingRecording, Qt::QueuedConnection);
}

void RtspClient::logCallback(void* user, int level, const char* format, va_list arguments)
{
    static_cast<RtspClient*>(user)->handleLog(level, format, arguments);
}

void RtspClient::handleLog(int level, const char* format, va_list arguments)
{
    if (closing || level >= 30)
        return;
    if (level >= 11 && level <= 13) {
        if (level == 11)
            ++warnings11;
        else if (level == 12)
            ++warnings12;
        else
            ++warnings13;
        emit signalWarningCounter(QString("%1, %2, %3 [%4]")
                                      .arg(warnings11.load())
                                      .arg(warnings12.load())
                                      .arg(warnings13.load())
                                      .arg(QTime::currentTime().toString()));
        if (level != 13)
            emit signalDroppedFrame();
    }
    if (!format)
        return;
    const size_t length = std::strlen(format);
    if (length >= static_cast<size_t>(kLibraryLineRoom)) {
        writeLog(QString(" --- rtsp-lib --- BUFFER ERR: len=%1").arg(length));
        return;
    }
    char text[kLibraryLineRoom];
    const int needed = std::vsnprintf(text, sizeof text, format, arguments);
    if (needed < 0 || needed >= kLibraryLineRoom) {
        writeLog(" --- rtsp-lib ---    MSG: too large");
        return;
    }
    writeLog(QString(" --- rtsp-lib ---    MSG: level=%1 %2")
                 .arg(level)
                 .arg(QString::fromLatin1(text)));
}
