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
    // A new recording under a name that holds one sets the earlier one aside first, VLC's copy
    // and the clip file with it, before VLC or the library write anything. Where they cannot be
    // set aside, nothing is recorded over them.
    if (!recordingActive && !vlcStarted && !keepEarlierRecording())
        return false;
    if (!vlcStarted) {
        writeLog(QString("VLC start record: %1").arg(fileName));
        vlcStarted = true;
        // Starts only when VLC is configured and found.
        vlc.startVlc();
    }
    if (recordingActive)
        return false;

    const std::optional<QByteArray> name = latin1Name(fileName);
    // Without a stream there is nothing to record, yet the expert station has been told that
    // a recording started: the operator has to see that it did not.
    if (liveStreamId == 0 || !name || fileName.isEmpty()) {
        emit signalLogMessage(
            3, QString("ERROR: Rtsp-Video recording to file %1 failed").arg(fileName));
        return false;
    }
    writeLog(QString("record: %1").arg(fileName));
    if (lib->recordingStart(liveStreamId, (*name + ".h264").constData()) != RtspLib::RET_OK) {
        emit signalLogMessage(
            3, QString("ERROR: Rtsp-Video recording to file %1 failed").arg(fileName));
        return false;
    }
    emit signalLogMessage(3, QString("Rtsp-Video recording to file %1 start with %2")
                                 .arg(fileName, QString::number(currentFrame.load())));
    recordingActive = true;
    recordedFileName = fileName;
    currentFrame = 0;
    lastRecordedFrame = 0;
    emit signalStateChanged();
    return true;
}

bool RtspClient::StopRecord()
{
    writeLog("VLC stop record");
    vlc.stopVlc();
    vlcStarted = false;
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
