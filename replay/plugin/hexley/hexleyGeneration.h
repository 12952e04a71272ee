#pragma once

// The RTSP replay widget's two generations are two builds of the same sources: Hexley, which the
// scoring client loads, and Halsted, the first generation (built with HEXLEY_FIRST_GENERATION),
// which the replay host loads. Every difference between the two is chosen here.

#if defined(HEXLEY_FIRST_GENERATION)
// The name of the widget, of its log file and at the head of its log lines.
#define HEXLEY_NAME "Halsted"
#else
#define HEXLEY_NAME "Hexley"
#endif

namespace hexleyGeneration {

#if defined(HEXLEY_FIRST_GENERATION)
constexpr bool first = true;
#else
constexpr bool first = false;
#endif

// The first generation connects to its camera while it starts, trying "rtsp.stream1" to
// "rtsp.stream3" in turn, and an instance whose cameras all refused is not kept. Its start waits
// for the camera's answer, but never longer than startWait: a camera that accepts the connection
// and never answers goes on starting in the background, and the host's window is not held.
// It has one stream at a time with the player: a replay without a recording stops the live
// stream, and the way back to live starts it again, waiting for the camera's answer no longer
// than startWait either. A replay during a recording leaves the stream and its recording
// running and only stops showing the live pictures.
constexpr int streamKeys = first ? 3 : 1;
constexpr bool waitsForCamera = first;
constexpr int startWait = 900;
constexpr bool replayStopsLive = first;
// The end of a first-generation recording also ends a replay: the window shows the live source
// again (frozen until the stream starts again, when a replay had stopped it).
constexpr bool stopRecordShowsLive = first;

// Waits for the picture lock in milliseconds: a picture not handed over in time is dropped, a
// paint without the lock paints nothing.
constexpr int handOverWait = first ? 50 : 5;
constexpr int paintWait = first ? 100 : 50;

// The first generation starts at 30 frames a second, takes every hint of at least 24 and never
// measures a recording; Hexley starts at 1, takes a hint only while it has no rate, and measures
// every recording it stops.
constexpr double initialFrameRate = first ? 30.0 : 1.0;
constexpr bool measuresRecordings = !first;

// Only Hexley keeps the range of a replay (for _setpos@8) and fills its window black after a
// resize.
constexpr bool keepsRange = !first;
constexpr bool erasesAfterResize = !first;

} // namespace hexleyGeneration
