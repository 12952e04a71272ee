#include "corvane/RtspClient.h"

#include <QMutexLocker>

#include <utility>

// Pictures from the library, on its threads: which are shown, the frame-rate measurement, and
// the deep copy that travels to the GUI thread.

void RtspClient::liveFrameCallback(void* user, unsigned char* picture, int stride, int width,
                                   int height, RtspLib::_eSCANNING_TYPE, RtspLib::_eAVPictureType,
                                   uint64_t frameNumber)
{
    static_cast<RtspClient*>(user)->handleFrame(picture, stride, width, height, frameNumber,
                                                Source::Live);
}

void RtspClient::fileFrameCallback(void* user, unsigned char* picture, int stride, int width,
                                   int height, RtspLib::_eSCANNING_TYPE, RtspLib::_eAVPictureType,
                                   uint64_t frameNumber)
{
    static_cast<RtspClient*>(user)->handleFrame(picture, stride, width, height, frameNumber,
                                                Source::File);
}

void RtspClient::handleFrame(const unsigned char* picture, int stride, int width, int height,
                             FrameCount frame, Source source)
{
    if (closing)
        return;
    // A picture that cannot be read whole counts for nothing.
    if (!picture || width <= 0 || height <= 0 || stride / 4 < width)
        return;
    // File pictures count only while a recording is open for replay, live ones only while not.
    if ((source == Source::File) != filePlaying)
        return;
    // The stream is there: a recording that waits for it begins, on the GUI thread, where the
    // client's calls of the library are made. Asked once until it has run.
    if (source == Source::Live && recordPending && !pendingBeginPosted.exchange(true))
        QMetaObject::invokeMethod(this, &RtspClient::beginWaitingRecording, Qt::QueuedConnection);
    const FrameCount previous = lastFrameNumber;
    if (frame == previous)
        return;
    // The first picture of a stream and the first after a gap are not shown.
    if (source == Source::Live && frame != previous + 1) {
        lastFrameNumber = frame;
        return;
    }
    if (!fpsKnown)
        measureFps(static_cast<int>(frame));
    lastFrameNumber = frame;
    currentFrame = frame;

    if (recordingActive)
        lastRecordedFrame = frame;
    if (recordingActive || filePlaying) {
        emit signalTime(frameToTime(frame));
        emit signalFrameCounterChanged();
    } else {
        emit signalTime("LIVE");
    }
    // The library's buffer is gone when the callback returns: the signal carries a copy.
    const QImage wrapped(picture, width, height, stride, QImage::Format_RGB32);
    const QImage copy = wrapped.copy();
    bool raise = false;
    {
        QMutexLocker lock(&pictureLock);
        raise = !pictureWaiting;
        pictureWaiting = true;
        waitingPicture = copy;
    }
    emit signalFrameAvailable(copy);
    if (raise)
        emit signalPictureWaiting();
}

QImage RtspClient::takePicture()
{
    QMutexLocker lock(&pictureLock);
    pictureWaiting = false;
    return std::exchange(waitingPicture, QImage());
}

void RtspClient::measureFps(int frame)
{
    if (!fpsTiming) {
        fpsTimerStart = clock->milliseconds();
        fpsStartFrame = frame;
        fpsTiming = true;
        return;
    }
    const qint64 advance = static_cast<qint64>(frame) - fpsStartFrame;
    const qint64 elapsed = clock->milliseconds() - fpsTimerStart;
    if (advance <= 30 || elapsed <= 0)
        return;
    const qint64 rate = advance * 1000 / elapsed;
    // Encoders send one of four rates; the measurement only has to tell them apart.
    const double measured = rate < 28 ? 25.0 : rate < 40 ? 30.0 : rate < 55 ? 50.0 : 60.0;
    const double before = currentFps.exchange(measured);
    fpsTiming = false;
    fpsKnown = true;
    if (measured != before)
        rateChanged();
}

void RtspClient::rateChanged()
{
    // The time of the picture on screen, when it has one (recording or replay), at the new rate.
    const FrameCount frame = currentFrame;
    if ((recordingActive || filePlaying) && frame != 0 && frame != kInvalidFrame)
        emit signalTime(frameToTime(frame));
    emit signalFrameRateChanged();
}

void RtspClient::calcFPS(int frame)
{
    if (!fpsKnown)
        measureFps(frame);
}

void RtspClient::setFPS(double fps)
{
    fpsTiming = false;
    if (!(fps > 0)) {
        // The next pictures measure the rate again; until then the old one holds.
        fpsKnown = false;
        return;
    }
    const double before = currentFps.exchange(fps);
    fpsKnown = true;
    if (fps != before)
        rateChanged();
}
