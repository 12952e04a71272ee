/*
 * Opens a recorded ".h264" file in the library's player, moves through it by resuming, pausing,
 * seeking, changing speed or playing a sequence, and closes it again. Two flags carry the state
 * between calls: filePlaying means a file is open, and also makes handleFrame take file pictures
 * instead of live ones; playerRunning means the player was last told to run. GoTo and PlaySequence
 * disconnect the live stream before openFile, which refuses while it is up. The sequence bounds
 * tell GoTo whether the open file can serve a jump, and PlaySequence whether a request is new.
 */
#include "corvane/RtspClient.h"

// Replay of the recording through the library's file player. A player call succeeds when it
// answers RET_OK.

#include "strelka/CZuzozizOubeLib.h"

namespace {

bool ok(RtspLib::_eRetCodes result)
{
    return result == RtspLib::RET_OK;
}

} // namespace

bool RtspClient::openFile()
{
    // Also false when a file is already open, so GoTo checks filePlaying afterwards instead of
    // this result.
    if (streaming || filePlaying)
        return false;
    const QByteArray name = (fileName + ".h264").toLatin1();
    if (!ok(lib->playFileOpen(name.constData(), &RtspClient::fileFrameCallback, this,
                              &RtspClient::statusCallback, this, false))) {
        emit signalLogMessage(
            3, QString("ERROR: Cannot open Rtsp-Video file %1").arg(recordedFileName));
        return false;
    }
    emit signalLogMessage(3, QString("Rtsp-Video file %1 opened").arg(recordedFileName));
    // Until this is set, handleFrame drops the player's pictures.
    filePlaying = true;
    playerRunning = false;
    // No file picture has been shown yet, so IsCurrentFrameValid stays false until handleFrame
    // accepts the first one.
    currentFrame = kInvalidFrame;
    // A fresh player: its first picture is shown even when it bears the number of the last one
    // shown before, which the check against repeats would otherwise drop, leaving no valid
    // picture to cut or step from.
    lastFrameNumber = kInvalidFrame;
    emit signalStateChanged();
    return true;
}

bool RtspClient::stopFile()
{
    // Reset before the check, so this happens even with no file open or when the player refuses to
    // stop. Bounds 0 and 0 make an empty range: the next GoTo finds no frame inside it.
    currentFrame = 1;
    sequenceStart = 0;
    sequenceEnd = 0;
    if (!filePlaying)
        return false;
    if (!ok(lib->playFileStop())) {
        emit signalLogMessage(3, "ERROR: Cannot stop Rtsp-Video file");
        return false;
    }
    emit signalLogMessage(3, "Rtsp-Video file stopped");
    filePlaying = false;
    playerRunning = false;
    emit signalStateChanged();
    return true;
}

bool RtspClient::pausePlayer()
{
    if (!ok(lib->playFilePause())) {
        emit signalLogMessage(3, "ERROR: Cannot pause Rtsp-Video file");
        return false;
    }
    emit signalLogMessage(1, "Rtsp-Video file is paused");
    playerRunning = false;
    return true;
}

bool RtspClient::Pause()
{
    if (!filePlaying || !playerRunning)
        return false;
    return pausePlayer();
}

bool RtspClient::PauseToggle()
{
    if (!filePlaying)
        return false;
    if (playerRunning)
        return pausePlayer();
    if (!ok(lib->playFileResume())) {
        emit signalLogMessage(3, "ERROR: Cannot play Rtsp-Video file");
        return false;
    }
    emit signalLogMessage(3, "Rtsp-Video file playing");
    playerRunning = true;
    return true;
}

// Returns whether the player counts as running, not whether this call succeeded: a replay refused
// while playing still gives true.
bool RtspClient::Play()
{
    if (!filePlaying)
        return playerRunning;
    if (!playerRunning) {
        if (ok(lib->playFileResume())) {
            // A speed chosen earlier with SetSpeed does not survive a pause followed by Play;
            // PauseToggle resumes without touching the speed.
            lib->playFileSpeed(1.0);
            playerRunning = true;
            emit signalLogMessage(3, "Rtsp-Video file playing");
        } else {
            emit signalLogMessage(3, "ERROR: Cannot play Rtsp-Video file");
        }
    } else if (sequenceStart != 0 && sequenceEnd != 0) {
        // Already playing a sequence: back to normal speed.
        lib->playFileSpeed(1.0);
    } else if (ok(lib->playFilePlaySequence(sequenceStart, sequenceEnd, true))) {
        lib->playFileSpeed(1.0);
        emit signalLogMessage(1, "Replay Rtsp-Video file");
        playerRunning = true;
    } else {
        emit signalLogMessage(3, "ERROR: Cannot replay Rtsp-Video file");
    }
    return playerRunning;
}

bool RtspClient::SetSpeed(double speed)
{
    if (!filePlaying)
        return false;
    // Setting a speed also starts a paused player. If the resume fails, the speed is still sent.
    if (!playerRunning && ok(lib->playFileResume()))
        playerRunning = true;
    const QString text = QString::number(speed, 'g', 6);
    if (!ok(lib->playFileSpeed(speed))) {
        emit signalLogMessage(3, QString("ERROR: cannot set video speed: %1").arg(text));
        return false;
    }
    emit signalLogMessage(3, QString("Rtsp-Video set video speed: %1").arg(text));
    return true;
}

bool RtspClient::GoTo(FrameCount frameID)
{
    // A recording waiting for its stream's first picture needs the stream: no replay takes it.
    if (recordingActive || recordPending || !recorded)
        return false;
    // The end is exclusive: with bounds 100 and 200, frame 150 is sought in the open file, while
    // 200 closes it and reopens it with bounds 1 to lastRecordedFrame.
    if (!(sequenceStart <= frameID && frameID < sequenceEnd))
        stopFile();
    if (!filePlaying) {
        if (streaming)
            disconnectStream();
        openFile();
        sequenceStart = 1;
        sequenceEnd = lastRecordedFrame.load();
        if (!filePlaying)
            return false;
    }
    if (playerRunning) {
        const RtspLib::_eRetCodes paused = lib->playFilePause();
        // A timeout gives the jump up; after another refusal the seek is still tried.
        if (ok(paused)) {
            playerRunning = false;
        } else if (paused == RtspLib::RET_API_TIMEOUT) {
            emit signalLogMessage(3, "ERROR: Cannot pause Rtsp-Video file for GOTO");
            return false;
        }
    }
    if (!ok(lib->playFileSeek(frameID))) {
        emit signalLogMessage(3, QString("ERROR: Cannot goto %1 in Rtsp-Video file").arg(frameID));
        return false;
    }
    emit signalLogMessage(0, QString("Goto %1 in Rtsp-Video file").arg(frameID));
    playerRunning = false;
    return true;
}

bool RtspClient::PlaySequence(FrameCount fromFrameID, FrameCount toFrameID, bool playing)
{
    // These values are taken first because the steps below overwrite them: openFile invalidates
    // currentFrame, and a resumed player moves it on from the library's threads.
    const bool same = sequenceStart == fromFrameID && sequenceEnd == toFrameID;
    const bool sharesBound = sequenceStart == fromFrameID || sequenceEnd == toFrameID;
    const bool wasFilePlaying = filePlaying;
    const bool wasPlaying = playerRunning;
    const FrameCount position = currentFrame;

    // Unchanged bounds just resume a paused player where it stands, whatever `playing` says. A
    // failed resume falls through and starts the sequence afresh.
    if (filePlaying && same) {
        if (playerRunning)
            return true;
        if (ok(lib->playFileResume())) {
            playerRunning = true;
            emit signalLogMessage(3, "Rtsp-Video file playing");
            return true;
        }
        emit signalLogMessage(3, "ERROR: Cannot play Rtsp-Video file");
    }
    if (filePlaying && !playerRunning && ok(lib->playFileResume()))
        playerRunning = true;
    if (streaming)
        disconnectStream();
    openFile();
    if (!ok(lib->playFilePlaySequence(fromFrameID, toFrameID, true))) {
        emit signalLogMessage(3, "ERROR: Cannot play sequence Rtsp-Video file");
        return false;
    }
    emit signalLogMessage(1, "Rtsp-Video file is playing sequence");
    sequenceStart = fromFrameID;
    sequenceEnd = toFrameID;
    playerRunning = true;

    // A trim point of a paused clip moves without moving the picture: the sequence stays
    // paused where it was.
    const bool keepPlaying = playing && !(wasFilePlaying && !wasPlaying && sharesBound);
    if (keepPlaying)
        return true;
    // The sequence did start, so a refused pause still counts as success and playerRunning stays
    // true.
    if (!ok(lib->playFilePause()))
        return true;
    playerRunning = false;
    if (fromFrameID <= position && position <= toFrameID)
        lib->playFileSeek(position);
    emit signalLogMessage(1, "Rtsp-Video playing sequence paused");
    return true;
}
