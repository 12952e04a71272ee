#pragma once

// Frame numbers and the picture counters the whole cutter reads. The RTSP client writes them on
// the library's threads and the window reads them on the GUI thread, so each is atomic; no
// operation needs two of them to agree.

#include <QString>
#include <QtGlobal>

#include <atomic>

// An unsigned 64-bit frame number; 0 means no frame.
typedef quint64 FrameCount;

// All ones: no picture on screen is valid, as while a recording is opened for replay.
constexpr FrameCount kInvalidFrame = ~FrameCount{0};

// The number of the picture last passed to the screen.
extern std::atomic<FrameCount> currentFrame;
// The number of the last picture that arrived while recording: the length of the time line
// and the end of the replay range.
extern std::atomic<FrameCount> lastRecordedFrame;
// The frame rate of every conversion between frame numbers and times.
extern std::atomic<double> currentFps;
// The number of the last picture that reached the client, shown or not.
extern std::atomic<FrameCount> lastFrameNumber;

// The time of a frame at `currentFps` (30 when it is not above 0) as minutes, seconds and
// hundredths, "mm:ss.hh"; the empty text for frame 0.
QString frameToTime(FrameCount frame);

// A frame number counted by the expert station, at the rate the cutter announced last
// (`expertFps`), mapped onto the frames of the current stream (`currentFps`). Either rate that is
// not above 0 counts as 30. At equal rates the frame comes back unchanged; otherwise the frame is
// multiplied before it is divided, so a whole result is never lost to rounding, and truncated
// toward zero. A negative frame, or a result no frame number can hold, gives 0 (no frame).
FrameCount rescaleFrame(qint64 frame, double expertFps);

// Makes the name "FrameCount" known to queued connections; safe to call more than once.
void registerFrameCount();
