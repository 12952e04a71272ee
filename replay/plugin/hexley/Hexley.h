#pragma once

#include "framework/core/iniFile.h"
#include "framework/core/semaphore.h"
#include "framework/core/str.h"
#include "framework/win/vPixmap.h"
#include "framework/win/vWidget.h"
#include "replay/plugin/hexley/hexleyGeneration.h"
#include "replay/plugin/pluginLog.h"
#include "strelka/CZuzozizOubeLib.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

// The RTSP replay widget: a child window of the host's that shows the live picture of an RTSP
// camera encoder, records the stream to an .h264 file with its .idx index, and replays any
// stretch of a recording in the same window, with pause, speed, frame steps, zoom and pan. The
// RTSP library does the video work; the widget decides what is shown, turns seconds into frame
// numbers and keeps its log (its thread is the log's writer). Its first generation, Halsted, is
// this class built once more (hexleyGeneration.h says where the two differ).
//
// The host's thread makes every call, owns the window and paints it. The library calls back on
// its own threads: pictures on its pool threads (and on the host's thread for the player's
// single steps), the live stream's start on its start thread, log lines on any thread.
class Hexley : public vwin::vWidget, public pluginLog {
public:
    // Creates the window inside `parent` (borrowed; none makes a top-level window), reads
    // "rtsp.ini" of the working directory, opens the log and starts the live stream in the
    // background (its id arrives later, or never when the camera cannot be reached). Halsted
    // waits a moment for each camera's answer, and only when one connected or is still being
    // connected to does it place and show its window.
    explicit Hexley(HWND parent);
    // Stops the library before anything its callbacks touch goes.
    ~Hexley() override;
    Hexley(const Hexley&) = delete;
    Hexley& operator=(const Hexley&) = delete;

    // The process's one instance, made and ended by the exported functions; null when none.
    static Hexley* instance();

    bool record(const vcore::str& file);
    bool stopRecord();
    bool play(const vcore::str& file, double from, double to);
    bool stop();
    bool speed(double v);
    bool step(double seconds);
    bool seek(double x);
    bool setPos(double fraction);
    // Both take the value and answer false: the hosts do not look at the answer.
    bool midposition(double x, double y);
    bool zoom(double z);
    double getposition() const;
    double getlength() const;
    // Fits a 16:9 video into w x h of the parent, centred; the sides are cut when the area is
    // narrower. The keep-aspect flag is not used.
    virtual bool resizeVideo(int w, int h, int keepAspect);
    bool setFPS(double v);
    bool resync(bool always);
    void setControl(bool on) { m_control = on; }
    // The live stream's id, 0 while none is known: Hexley's start reports it some time after the
    // first pictures.
    uint64_t streamId() const { return m_streamId; }
    // A live stream was started (or is being started) and not refused.
    bool streaming() const { return m_streaming; }
    // Reached through the mouse only.
    bool live();
    bool pause();

    // The library's callbacks; `user` is the instance (not owned).
    static void onLiveFrame(void* user, unsigned char* picture, int stride, int width, int height,
                            RtspLib::_eSCANNING_TYPE scanningType, RtspLib::_eAVPictureType pictureType,
                            uint64_t frameNumber);
    static void onFileFrame(void* user, unsigned char* picture, int stride, int width, int height,
                            RtspLib::_eSCANNING_TYPE scanningType, RtspLib::_eAVPictureType pictureType,
                            uint64_t frameNumber);
    static void onStatus(void* user, RtspLib::_eSTATUS_MSG message, RtspLib::_uStatusVal* value);

protected:
    void paintEvent(vwin::vPainter& painter) override;
    void mouseEvent(vwin::vMouseEvent& e) override;
    void wheelEvent(vwin::vWheelEvent& e) override;
    // The player's note that it closed (user event 13) is taken as handled by Halsted; nothing
    // follows from it.
    bool userEvent(int n, WPARAM wParam, LPARAM lParam) override;

private:
    enum class Source { Live, File };

    // Copies the picture (rows of `stride` bytes, top row first; borrowed for the call) into the
    // back picture and shows it, when it comes from the source shown.
    void takePicture(const unsigned char* picture, int stride, int width, int height, uint64_t frameNumber,
                     Source source);
    bool copyPicture(vwin::vPixmap& target, const unsigned char* picture, int stride, int width, int height);
    void drawRecordingMark(vwin::vPainter& painter, int w);
    // The live picture again, whole: no replay, no pause, no zoom.
    void showLive();
    // Starts the live stream on the URL in the background; its id comes with the status.
    void startStream();
    // Halsted's start: starts the stream and waits for its status until `deadline`
    // (GetTickCount64), starting it again when the library was still busy with the last start;
    // false when no status has come by then, and the start goes on in the background.
    bool startAndAwait(uint64_t deadline);
    bool awaitStart(uint64_t deadline);
    // Halsted's way back to the live picture after a replay stopped its stream.
    void restartStream();
    // Halsted: waits for the start's report no longer than the start's wait, and logs a camera
    // that has not answered by then.
    void awaitStartBriefly();
    void logNoAnswer();
    // The frame rate for conversions: 1 in place of one that is not above 0.
    double conversionRate() const;

    std::unique_ptr<RtspLib::CZuzozizOubeLib> m_lib;
    std::atomic<int> m_front{0};
    vwin::vPixmap m_pictures[2];
    // Guards the front index and the painting of the front picture.
    vcore::semaphore m_pictureLock;
    // One hand-over at a time: a picture that meets another one is dropped.
    std::atomic<bool> m_handingOver{false};
    std::atomic<uint64_t> m_streamId{0};
    std::atomic<bool> m_streaming{false};
    std::atomic<bool> m_replaying{false};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_recording{false};
    std::atomic<bool> m_control{true};
    std::atomic<int64_t> m_currentFrame{-1};
    // The frame number of the last live picture, shown or not: how far a recording got.
    std::atomic<int64_t> m_liveFrame{-1};
    // A start of the live stream has not reported yet; m_startLock and m_started let Halsted's
    // start wait for its report.
    std::atomic<bool> m_starting{false};
    // The last start was turned away unheard: the library was busy with another (m_startLock).
    bool m_refused = false;
    std::mutex m_startLock;
    std::condition_variable m_started;
    int64_t m_length = -1;
    int64_t m_rangeFrom = 0;
    int64_t m_rangeTo = 0;
    double m_speed = 1.0;
    double m_zoom = 1.0;
    double m_panX = 0.5;
    double m_panY = 0.5;
    int m_videoX = 0;
    int m_videoY = 0;
    int m_videoWidth = 0;
    int m_videoHeight = 0;
    vcore::iniFile m_settings;
    vcore::str m_url;
    vcore::str m_fixedFile;
    vcore::str m_currentFile;
    double m_frameRate = hexleyGeneration::initialFrameRate;
    uint32_t m_recordStart = 0;
    bool m_erase = hexleyGeneration::erasesAfterResize;
};
