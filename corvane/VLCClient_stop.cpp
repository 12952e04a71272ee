#include "corvane/VLCClient.h"

// Stopping VLC. "stop" closes the MP4 file and "quit" ends the program; a copy whose port never
// answered gets SIGTERM, VLC's own orderly shutdown, which closes the file as well. A copy that
// does not end is asked again with SIGTERM and at last killed, so none outlives the cutter.

namespace {

// How long VLC gets to end after each step before the next, harder one.
const int kStopStepMs = 5000;

} // namespace

void VLCClient::sendStop()
{
    socket.write("stop\r\nquit\r\n");
    socket.flush();
}

void VLCClient::stopVlc()
{
    startIssued = false;
    connectTimer.stop();
    const bool connected = socket.state() == QAbstractSocket::ConnectedState;
    if (connected)
        sendStop();
    else
        socket.abort(); // a connection still being made is dropped
    if (!running() || stopStage != Stop::None)
        return;
    if (connected) {
        stopStage = Stop::QuitSent;
    } else {
        process.terminate();
        stopStage = Stop::Terminated;
    }
    stopTimer.start(kStopStepMs);
}

void VLCClient::escalateStop()
{
    if (!running())
        return;
    if (stopStage == Stop::QuitSent) {
        process.terminate();
        stopStage = Stop::Terminated;
        stopTimer.start(kStopStepMs);
    } else if (stopStage == Stop::Terminated) {
        process.kill();
        stopStage = Stop::Killed;
    }
}

void VLCClient::onFinished()
{
    stopTimer.stop();
    connectTimer.stop();
    stopStage = Stop::None;
}

VLCClient::~VLCClient()
{
    startIssued = false;
    connectTimer.stop();
    stopTimer.stop();
    process.disconnect(this);
    if (!running())
        return;
    if (stopStage == Stop::None) {
        if (socket.state() == QAbstractSocket::ConnectedState) {
            sendStop();
            socket.waitForBytesWritten(kStopStepMs);
            stopStage = Stop::QuitSent;
        } else {
            process.terminate();
            stopStage = Stop::Terminated;
        }
    }
    if (stopStage == Stop::QuitSent) {
        if (process.waitForFinished(kStopStepMs))
            return;
        process.terminate();
        stopStage = Stop::Terminated;
    }
    if (stopStage == Stop::Terminated) {
        if (process.waitForFinished(kStopStepMs))
            return;
        process.kill();
    }
    process.waitForFinished(-1);
}
