#pragma once

// The DV library's C interface: the dvReplay_ functions and the play-state record they share
// with their callers. Every program that drives the library builds from this one header: it
// links fenrow_dv (the functions are exported undecorated, with C linkage), or loads the library
// and looks the names up, typing each entry point as decltype(&dvReplay_...).
//
// Every function acts on the library's one front end, made by the first call that needs it (a
// plain dlopen makes nothing that could wait) and ended when the library is unloaded. Texts are 8-bit: every byte is the character of its value; a null
// text counts as empty. Settings marked "next build" are set before the first dvReplay_init, or
// again after dvReplay_quit.
//
// Two names some callers look up are not exported: dvReplay_getFrame (use dvReplay_playedFrame)
// and dvReplay_getLength.

#include "platform/types.h"

#include <cstdint>

// The play state the playback pump reports on every pass. The caller owns the record and hands
// its address to dvReplay_setInfoDrain; the pump overwrites it in place before it posts the
// drain message, so a reader copies it under a lock of its own.
struct play_info {
    uint64_t playedFrame; // the frame the pump chose for this pass
    uint64_t inFrame;     // first frame of the range being replayed
    uint64_t outFrame;    // last frame of that range
    uint64_t lastFrame;   // frames put into the record ring since it was last reset
    bool loop;            // a range replay is active
    bool recording;       // the front end's recording mark

    play_info(uint64_t played = 0, uint64_t in = 0, uint64_t out = 0, uint64_t last = 0, bool looping = false,
              bool isRecording = false)
        : playedFrame(played), inFrame(in), outFrame(out), lastFrame(last), loop(looping), recording(isRecording)
    {
    }
    play_info& operator=(const play_info& other) = default;
    play_info(const play_info& other) = default;
};

#define DVREPLAY_API __attribute__((visibility("default")))

extern "C" {

// Settings. The record ring's size, the input and deinterlacing count at the next build; the
// others at once or at the next recording or replay.
// The video capture device "input%d".
DVREPLAY_API void dvReplay_setInput(int input);
// The record file of the next recording started without a name; the exact name "temp.dv" goes
// to the fixed drive with the most free space at the next build. `path` is copied.
DVREPLAY_API void dvReplay_setRecFile(const char* path);
// The file of the next replay started without a name. `path` is copied.
DVREPLAY_API void dvReplay_setPlayFile(const char* path);
// A further name the frame store keeps; nothing records or replays it. `path` is copied.
DVREPLAY_API void dvReplay_setRemoteFile(const char* path);
// Frames in the record ring (50).
DVREPLAY_API void dvReplay_setMaxRecFrames(uint32_t n);
// Frames the replay loader may hold (50).
DVREPLAY_API void dvReplay_setMaxPlayFrames(uint32_t n);
// Milliseconds between starting the loader and starting a replay (100).
DVREPLAY_API void dvReplay_setPlayDelay(int ms);
// The most frames written to a record file (no limit); at once.
DVREPLAY_API void dvReplay_setMaxFilesize(uint32_t frames);
// Non-zero: the Video Mixing Renderer 9, deinterlacing; 0: the plain Video Renderer.
DVREPLAY_API void dvReplay_setDeinterlace(int on);
// On every pass the pump fills `info` (borrowed until replaced) and posts `msg` to `drain` with
// the played frame's low 32 bits and the record's address; a null window or record stops it.
// Answers the window set before (null at first).
DVREPLAY_API HWND dvReplay_setInfoDrain(HWND drain, UINT msg, play_info* info);

// Start, stop and the window. The first init (and the first after dvReplay_quit) builds and runs
// both graphs and answers whether that worked; later ones move the running video into `parent`
// and answer 1 while a video window exists. The four are one.
DVREPLAY_API int dvReplay_init(HWND parent);
DVREPLAY_API int dvReplay_initNoNet(HWND parent);
DVREPLAY_API int dvReplay_playinit(HWND parent);
DVREPLAY_API int dvReplay_reinit(HWND parent);
// Hides the video; the graphs keep running. 1.
DVREPLAY_API int dvReplay_done();
// Tears both graphs down; the library stays loaded.
DVREPLAY_API void dvReplay_quit();
// The video window's size and place; 0 while there is none.
DVREPLAY_API int dvReplay_setSize(int w, int h);
DVREPLAY_API int dvReplay_setPos(int x, int y);

// Playback.
// Back to the capture, live, at speed 1. 1.
DVREPLAY_API int dvReplay_live();
DVREPLAY_API int dvReplay_pause();
DVREPLAY_API int dvReplay_resume();
// Frames from..to (either order) of `file` (null or empty: the play file) in a loop at speed 1;
// 0 before the graphs are built or when the file cannot be opened.
DVREPLAY_API int dvReplay_replay(int from, int to, const char* file);
// 1 is real time; below 0 plays backwards. 1.
DVREPLAY_API int dvReplay_setSpeed(double speed);
// During a range replay the frame wraps into the range. 1.
DVREPLAY_API int dvReplay_seekPosition(uint64_t frame);
// Element n (1 to 127) between the points of the text commands "XI" and "XO"; 0 when unset.
DVREPLAY_API int dvReplay_playElement(int n);

// Recording. Clears the element points; records into `file` (null or empty: the record file),
// AVI when the name holds ".avi" after its first character, else .dv; back to live at frame 0.
// 0 before a frame size is known or when the file cannot be made.
DVREPLAY_API int dvReplay_startRecord(const char* file);
DVREPLAY_API void dvReplay_stopRecord();

// Queries.
DVREPLAY_API int dvReplay_paused();
// 1 during a range replay, 0 live.
DVREPLAY_API int dvReplay_playing();
DVREPLAY_API double dvReplay_speed();
// Frames put into the ring since it was last reset.
DVREPLAY_API uint64_t dvReplay_lastFrame();
// The frame the pump delivered last: all bits set from a build to the first delivery, 0 before
// the first build.
DVREPLAY_API uint64_t dvReplay_playedFrame();
// Frames the record writer has taken from the ring since it was last reset.
DVREPLAY_API uint64_t dvReplay_writtenFrame();
// 144000 at 25 frames per second, 120000 at 30; 0 before the first build.
DVREPLAY_API uint32_t dvReplay_frameSize();
// 25 for 144000-byte frames, otherwise 30.
DVREPLAY_API uint32_t dvReplay_framesPerSecond();
// Frames the capture received since the previous call.
DVREPLAY_API uint32_t dvReplay_frameCount();
// The play time in milliseconds less the measured latency.
DVREPLAY_API int dvReplay_getTime();
// The record file's name with its NUL into `buffer`, which has room for 260 bytes; a longer name
// gives the empty text.
DVREPLAY_API void dvReplay_getRecFilename(char* buffer);
// The front end's address, for callers of its exported members.
DVREPLAY_API int64_t dvReplay_object();

// Text commands and free values.
// Skips the caller's framing character, then the front end's text command. 1.
DVREPLAY_API int dvReplay_call(const char* text);
// 256 values the library keeps for its callers, 0 at load; outside 0 to 255: 0, nothing stored.
DVREPLAY_API int dvReplay_getValue(int i);
// Answers the value replaced.
DVREPLAY_API int dvReplay_setValue(int i, int v);

// Kept for older callers: they do nothing and answer 0.
DVREPLAY_API int dvReplay_initRecordPort();
DVREPLAY_API int dvReplay_initPlayoutPort();
DVREPLAY_API int dvReplay_netClientActive();
DVREPLAY_API int dvReplay_netClientReceiving();
DVREPLAY_API int dvReplay_setVideoSize();
DVREPLAY_API int dvReplay_setMessage();
}
