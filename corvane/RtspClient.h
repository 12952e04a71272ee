#pragma once

// The cutter's only link to the RTSP library: it turns the cutter's commands (connect, record,
// replay, seek, speed) into calls of the library's facade, and the library's pictures, status
// changes and log lines into signals. It also starts the VLC copy of a recording, keeps a log
// file of its own ("Corvane_<yyyyMMdd>.log"), measures the stream's frame rate and keeps the
// process-wide picture counters of FrameCount.h.
//
// The client lives on the GUI thread and its slots are called there. The library calls back on
// threads of its own, where the client emits its signals: receivers connect them queued.

#include "corvane/FrameCount.h"
#include "corvane/MonotonicClock.h"
#include "corvane/VLCClient.h"
#include "strelka/RtspLibTypes.h"

#include <QFile>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>

namespace RtspLib {
class CZuzozizOubeLib;
}

class RtspClient : public QObject {
    Q_OBJECT

public:
    // `clock` is not owned and must outlive the client; the frame-rate measurement reads it.
    explicit RtspClient(QObject* parent = nullptr,
                        const MonotonicClock* clock = &MonotonicClock::steady());
    // Stops a running recording (both files closed whole), the stream and the player, then the
    // library, so no callback reaches a destroyed client. Emits nothing.
    ~RtspClient() override;

    // The library's callbacks, with the client as `user`.
    static void liveFrameCallback(void* user, unsigned char* picture, int stride, int width,
                                  int height, RtspLib::_eSCANNING_TYPE scanningType,
                                  RtspLib::_eAVPictureType pictureType, uint64_t frameNumber);
    static void fileFrameCallback(void* user, unsigned char* picture, int stride, int width,
                                  int height, RtspLib::_eSCANNING_TYPE scanningType,
                                  RtspLib::_eAVPictureType pictureType, uint64_t frameNumber);
    static void statusCallback(void* user, RtspLib::_eSTATUS_MSG message,
                               RtspLib::_uStatusVal* value);
    static void logCallback(void* user, int level, const char* format, va_list arguments);

    // The VLC copy of the recordings, for the program's tests.
    const VLCClient& vlcRecorder() const { return vlc; }

public slots:
    void ConnectLive();
    // Sets the files of an earlier recording of the name aside (RecordingFiles) before a new
    // one begins, and records. Before the stream has connected (also right after a replay) the
    // stream is started and the recording begins at its first live picture; until then it
    // counts as recording. True when the recording runs or waits for that picture.
    bool StartRecord();
    // Also gives up a recording that still waits for its first live picture.
    bool StopRecord();
    // The name of the next recording, without extension. A recording of that name that exists
    // (stream and index) counts as recorded, over the pictures its index lists.
    void setFileName(QString sFile);
    bool Disconnect();
    bool IsStreaming() const { return streaming; }
    // A recording that waits for its first live picture counts: its page, its buttons and the
    // refusals of replay apply already.
    bool IsRecording() const { return recordingActive || recordPending; }
    // A recording was started and waits for its first live picture: no picture shown yet has a
    // place in it.
    bool IsWaitingForPicture() const { return recordPending; }
    bool IsRecorded() const { return recorded; }
    bool IsFilePlaying() const { return filePlaying; }
    bool IsPlaying() const { return playerRunning; }
    bool IsCurrentFrameValid() const { return currentFrame != kInvalidFrame; }
    // The newest picture not yet taken, and none is waiting after; null when none was. Any
    // thread.
    QImage takePicture();
    bool Play();
    bool PlaySequence(FrameCount fromFrameID, FrameCount toFrameID, bool playing);
    bool Pause();
    bool PauseToggle();
    bool GoTo(FrameCount frameID);
    bool Live();
    bool SetSpeed(double speed);
    void calcFPS(int frame);
    // A new rate redraws every time shown: signalTime again for the picture on screen,
    // signalFrameRateChanged for the rest.
    void setFPS(double fps);

signals:
    void signalFrameAvailable(QImage image);
    // A picture waits for takePicture. Raised again only once it was taken, however many came
    // since: a receiver connected queued that cannot keep up with the stream shows the newest
    // picture when it can, instead of a queue of old ones that grows without end.
    void signalPictureWaiting();
    // t: 0 information, 1 replay state, 3 connection, recording and errors.
    void signalLogMessage(int t, QString msg);
    void signalStateChanged();
    void signalStatusChanged();
    void signalTime(QString time);
    // `currentFps` has changed, measured or set: every time shown from a frame number is stale.
    void signalFrameRateChanged();
    void signalFrameCounterChanged();
    void signalWarningCounter(QString msg);
    void signalConnected();
    void signalDisconnected();
    void signalDroppedFrame();

private:
    enum class Source { Live, File };

    void handleFrame(const unsigned char* picture, int stride, int width, int height,
                     FrameCount frame, Source source);
    void measureFps(int frame);
    void writeLog(const QString& text);
    void handleStatus(RtspLib::_eSTATUS_MSG message, const RtspLib::_uStatusVal* value);
    void handleLog(int level, const char* format, va_list arguments);

    // Sets the files of an earlier recording under `fileName` aside; false when they could not
    // all be moved.
    bool keepEarlierRecording();
    // Strelka's recording of the connected stream under `name`, now.
    bool beginRecording(const QString& name);
    // On the GUI thread, posted by the first live picture while a recording waits for one.
    void beginWaitingRecording();
    // The recording that waited for a live picture ends without one: the error of a start
    // without a stream. VLC's copy of that START stops with it.
    void giveUpWaitingRecording();
    // Stops the VLC copy a START began; nothing when none was begun.
    void stopVlcCopy();
    // The rate has changed: the times shown are told again (any thread).
    void rateChanged();
    // Starts the live stream; without an address it starts nothing and reportNoStream tells the
    // operator what to set, and where.
    bool connectStream();
    void reportNoStream();
    bool disconnectStream();
    bool openFile();
    bool stopFile();
    bool pausePlayer();

    std::unique_ptr<RtspLib::CZuzozizOubeLib> lib;
    VLCClient vlc;

    // Read and written on the GUI thread and the library's threads alike.
    std::atomic<bool> vlcStarted{false};
    std::atomic<bool> streaming{false};
    std::atomic<bool> recordingActive{false};
    // A START before the stream had connected: the recording begins at its first live picture.
    std::atomic<bool> recordPending{false};
    // The first live picture has posted beginWaitingRecording and it has not run yet.
    std::atomic<bool> pendingBeginPosted{false};
    std::atomic<bool> recorded{false};
    std::atomic<bool> filePlaying{false};
    std::atomic<bool> playerRunning{false};
    // Set first thing in the destructor: callbacks still under way do nothing more.
    std::atomic<bool> closing{false};

    QString url;
    // The missing address has been told on standard error: once a run is enough.
    bool noStreamTold = false;
    bool useVLC = false;
    int transcodeBitrate = 0;

    std::atomic<FrameCount> sequenceStart{0};
    std::atomic<FrameCount> sequenceEnd{0};
    std::atomic<uint64_t> liveStreamId{0};
    QString recordedFileName;
    QString fileName;
    // The name the waiting recording was started for; GUI thread only.
    QString pendingFileName;
    // How long a waiting recording waits for its first live picture: as long as the library
    // waits for a stream to play. Single-shot, GUI thread.
    QTimer pendingWait;

    // The frame-rate measurement: the clock's milliseconds at its start, and its first frame.
    const MonotonicClock* clock;
    std::atomic<qint64> fpsTimerStart{0};
    std::atomic<int32_t> fpsStartFrame{0};
    std::atomic<bool> fpsTiming{false};
    std::atomic<bool> fpsKnown{false};

    QFile logFile;
    QMutex logLock;

    // The newest picture for the screen, until it is taken.
    QMutex pictureLock;
    QImage waitingPicture;
    bool pictureWaiting = false;

    std::atomic<int> warnings11{0};
    std::atomic<int> warnings12{0};
    std::atomic<int> warnings13{0};
};
