#include "corvane/RtspClient.h"

// The live stream and its recording.

#include "corvane/RecordingFiles.h"
#include "strelka/CZuzozizOubeLib.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace {

// The library takes 8-bit names. A name it could only take mangled is refused instead, so no
// recording lands under another name than the one the cutter shows.
std::optional<QByteArray> latin1Name(const QString& name)
{
    for (const QChar c : name) {
        if (c.unicode() > 0xFF)
            return std::nullopt;
    }
    return name.toLatin1();
}

} // namespace

bool RtspClient::connectStream()
{
    if (!streaming && url.isEmpty()) {
        reportNoStream();
        return false;
    }
    if (!streaming) {
        currentFrame = 1;
        // The result comes later through statusCallback: the id, or a refusal at once.
        lib->streamingStart(url.toLatin1().constData(), &RtspClient::liveFrameCallback, this,
                            false, true, &RtspClient::statusCallback, this);
        emit signalLogMessage(3, QString("Rtsp-Video try connecting to %1 ...").arg(url));
    }
    return false;
}

// An empty address reaches no encoder: the operator is told which file and key to set instead
// of a connection error without an address.
void RtspClient::reportNoStream()
{
    emit signalLogMessage(
        3, "ERROR: Rtsp-Video has no stream: set stream1= under [rtsp] in \"rtsp.ini\"");
    emit signalDisconnected();
    if (noStreamTold)
        return;
    noStreamTold = true;
    const QString folder = QDir::currentPath();
    const QString why =
        QFileInfo::exists("rtsp.ini")
            ? QString("\"rtsp.ini\" in the folder \"%1\" sets no stream1= under [rtsp]").arg(folder)
            : QString("there is no \"rtsp.ini\" in the folder \"%1\"").arg(folder);
    std::fprintf(stderr,
                 "Corvane: no RTSP stream to connect to: %s; the encoder's address goes there as "
                 "stream1=rtsp://<encoder>/<stream> under [rtsp]\n",
                 why.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool RtspClient::disconnectStream()
{
    if (!streaming)
        return false;
    if (lib->streamingStop(liveStreamId) != RtspLib::RET_OK) {
        emit signalLogMessage(3, "Cannot stop Rtsp-Video streaming");
        return false;
    }
    streaming = false;
    liveStreamId = 0;
    emit signalLogMessage(3, "Rtsp-Video streaming stopped");
    return true;
}

void RtspClient::ConnectLive()
{
    stopFile();
    StopRecord();
    disconnectStream();
    connectStream();
}

bool RtspClient::Disconnect()
{
    stopFile();
    StopRecord();
    return disconnectStream();
}

bool RtspClient::Live()
{
    stopFile();
    return connectStream();
}

bool RtspClient::keepEarlierRecording()
{
    if (fileName.isEmpty() || !RecordingFiles::exist(fileName))
        return true;
    const std::optional<QString> aside = RecordingFiles::setAside(fileName);
    if (!aside) {
        recorded = RecordingFiles::replayable(fileName);
        const QString text =
            QString("ERROR: Rtsp-Video recording %1 cannot be kept aside").arg(fileName);
        writeLog(text);
        emit signalLogMessage(3, text);
        return false;
    }
    recorded = false;
    const QString text = QString("Rtsp-Video recording %1 kept as %2").arg(fileName, *aside);
    writeLog(text);
    emit signalLogMessage(0, text);
    return true;
}

bool RtspClient::StartRecord()
{
    stopFile();
    connectStream();
    if (recordingActive || recordPending)
        return false;
    // A new recording under a name that holds one sets the earlier one aside first, VLC's copy
    // and the clip file with it, before VLC or the library write anything, whatever an earlier
    // START that recorded nothing left behind. Where they cannot be set aside, nothing is
    // recorded over them.
    if (!keepEarlierRecording())
        return false;
    // Without an address no stream can come, and a name the library cannot take records
    // nothing: the expert station has been told that a recording started, so the operator has
    // to see that it did not. Nothing starts then, VLC's copy neither, so the next START starts
    // it for its own performance under its own name.
    if (url.isEmpty() || !latin1Name(fileName) || fileName.isEmpty()) {
        emit signalLogMessage(
            3, QString("ERROR: Rtsp-Video recording to file %1 failed").arg(fileName));
        return false;
    }
    if (!vlcStarted) {
        writeLog(QString("VLC start record: %1").arg(fileName));
        vlcStarted = true;
        // Starts only when VLC is configured and found.
        vlc.startVlc();
    }
    if (liveStreamId != 0)
        return beginRecording(fileName);

    // The stream is on its way (after a replay, or before it first connected): the recording
    // begins with its first live picture.
    recordPending = true;
    pendingFileName = fileName;
    lastRecordedFrame = 0;
    pendingWait.start();
    emit signalLogMessage(
        3, QString("Rtsp-Video recording to file %1 waiting for the live picture").arg(fileName));
    emit signalStateChanged();
    return true;
}

bool RtspClient::beginRecording(const QString& name)
{
    const std::optional<QByteArray> bytes = latin1Name(name);
    writeLog(QString("record: %1").arg(name));
    if (!bytes ||
        lib->recordingStart(liveStreamId, (*bytes + ".h264").constData()) != RtspLib::RET_OK) {
        // A recording that did not start leaves nothing recording, as a START given up.
        stopVlcCopy();
        emit signalLogMessage(3,
                              QString("ERROR: Rtsp-Video recording to file %1 failed").arg(name));
        return false;
    }
    emit signalLogMessage(3, QString("Rtsp-Video recording to file %1 start with %2")
                                 .arg(name, QString::number(currentFrame.load())));
    recordingActive = true;
    recordedFileName = name;
    currentFrame = 0;
    lastRecordedFrame = 0;
    emit signalStateChanged();
    return true;
}

void RtspClient::beginWaitingRecording()
{
    pendingBeginPosted = false;
    // The picture may have come before the library told the stream's id: the next one asks
    // again.
    if (!recordPending || liveStreamId == 0)
        return;
    recordPending = false;
    pendingWait.stop();
    if (!beginRecording(pendingFileName))
        emit signalStateChanged();
}

void RtspClient::giveUpWaitingRecording()
{
    if (!recordPending)
        return;
    recordPending = false;
    pendingWait.stop();
    // A START given up leaves nothing recording: VLC's copy under this name stops too, so the
    // next START sets it aside whole and starts VLC again, for its own performance under its own
    // name.
    stopVlcCopy();
    emit signalLogMessage(
        3, QString("ERROR: Rtsp-Video recording to file %1 failed").arg(pendingFileName));
    emit signalStateChanged();
}

void RtspClient::stopVlcCopy()
{
    if (!vlcStarted)
        return;
    writeLog("VLC stop record");
    vlc.stopVlc();
    vlcStarted = false;
}

bool RtspClient::StopRecord()
{
    writeLog("VLC stop record");
    vlc.stopVlc();
    vlcStarted = false;
    if (recordPending) {
        // Stopped before the live picture came: nothing was recorded, and the operator is told.
        giveUpWaitingRecording();
        return false;
    }
    if (!recordingActive)
        return false;
    if (lib->recordingStop(liveStreamId) != RtspLib::RET_OK) {
        emit signalLogMessage(3, "ERROR: Cannot stop Rtsp-Video recording");
        return false;
    }
    recordingActive = false;
    recorded = true;
    emit signalLogMessage(3, "Rtsp-Video recording stopped");
    emit signalStateChanged();
    return true;
}
