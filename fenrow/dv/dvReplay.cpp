// The dvReplay_ functions over the library's one front end, and the front end itself: built
// when the library is loaded, ended when it is unloaded.

#include "fenrow/dv/dvReplay.h"

#include "fenrow/dv/dvFrontEnd.h"
#include "framework/core/str.h"
// The loader initialises the library's globals file by file in link order, and this file may
// come first: the platform's handle constants that the front end's construction reads are
// defined here too, so they are made ahead of dvFE whatever the order.
#include "platform/gdi/objects.h"
#include "platform/sys/registry.h"
#include "platform/sys/resources.h"
#include "platform/types.h"
#include "platform/user/cursor.h"
#include "platform/user/window.h"

#include <cstdint>

namespace vvideo {

dvFrontEnd dvFE;

} // namespace vvideo

namespace {

using vvideo::dvFE;

constexpr int kValues = 256;
// The callers' free values; the library gives them no meaning.
int values[kValues] = {};

// A caller's 8-bit text as the front end's wide text; null is empty.
vcore::str wide(const char* text)
{
    return vcore::str(text ? text : "");
}

int answer(bool b)
{
    return b ? 1 : 0;
}

} // namespace

void dvReplay_setInput(int input)
{
    dvFE.setInput(input);
}

void dvReplay_setRecFile(const char* path)
{
    dvFE.setRecFile(wide(path));
}

void dvReplay_setPlayFile(const char* path)
{
    dvFE.setPlayFile(wide(path));
}

void dvReplay_setRemoteFile(const char* path)
{
    dvFE.setRemoteFile(wide(path));
}

void dvReplay_setMaxRecFrames(uint32_t n)
{
    dvFE.setMaxRecFrames(n);
}

void dvReplay_setMaxPlayFrames(uint32_t n)
{
    dvFE.setMaxPlayFrames(n);
}

void dvReplay_setPlayDelay(int ms)
{
    dvFE.setPlayDelay(ms);
}

void dvReplay_setMaxFilesize(uint32_t frames)
{
    dvFE.setMaxFilesize(frames);
}

void dvReplay_setDeinterlace(int on)
{
    dvFE.setDeinterlace(on != 0);
}

HWND dvReplay_setInfoDrain(HWND drain, UINT msg, play_info* info)
{
    return dvFE.setInfoDrain(drain, msg, info);
}

int dvReplay_init(HWND parent)
{
    return answer(dvFE.showWindow(parent));
}

int dvReplay_initNoNet(HWND parent)
{
    return answer(dvFE.showWindow(parent));
}

int dvReplay_playinit(HWND parent)
{
    return answer(dvFE.showWindow(parent));
}

int dvReplay_reinit(HWND parent)
{
    return answer(dvFE.showWindow(parent));
}

int dvReplay_done()
{
    return answer(dvFE.hideWindow());
}

void dvReplay_quit()
{
    dvFE.done();
}

int dvReplay_setSize(int w, int h)
{
    return answer(dvFE.setSize(w, h));
}

int dvReplay_setPos(int x, int y)
{
    return answer(dvFE.setPos(x, y));
}

int dvReplay_live()
{
    return answer(dvFE.live());
}

int dvReplay_pause()
{
    return answer(dvFE.pause());
}

int dvReplay_resume()
{
    return answer(dvFE.resume());
}

int dvReplay_replay(int from, int to, const char* file)
{
    // Sign-extended: a negative frame stays negative in 64 bits.
    return answer(dvFE.replay(static_cast<uint64_t>(static_cast<int64_t>(from)),
                              static_cast<uint64_t>(static_cast<int64_t>(to)), wide(file)));
}

int dvReplay_setSpeed(double speed)
{
    return answer(dvFE.setSpeed(speed));
}

int dvReplay_seekPosition(uint64_t frame)
{
    return answer(dvFE.seekPosition(frame));
}

int dvReplay_playElement(int n)
{
    return answer(dvFE.playElement(n));
}

int dvReplay_startRecord(const char* file)
{
    return answer(dvFE.startRecord(wide(file)));
}

void dvReplay_stopRecord()
{
    dvFE.stopRecord();
}

int dvReplay_paused()
{
    return answer(dvFE.paused());
}

int dvReplay_playing()
{
    return answer(dvFE.playing());
}

double dvReplay_speed()
{
    return dvFE.speed();
}

uint64_t dvReplay_lastFrame()
{
    return dvFE.lastFrame();
}

uint64_t dvReplay_playedFrame()
{
    return dvFE.playedFrame();
}

uint64_t dvReplay_writtenFrame()
{
    return dvFE.writtenFrame();
}

uint32_t dvReplay_frameSize()
{
    return dvFE.frameSize();
}

uint32_t dvReplay_framesPerSecond()
{
    return dvFE.framesPerSecond();
}

uint32_t dvReplay_frameCount()
{
    return dvFE.frameCount();
}

int dvReplay_getTime()
{
    return dvFE.getTime();
}

void dvReplay_getRecFilename(char* buffer)
{
    dvFE.getRecFilename(buffer);
}

int64_t dvReplay_object()
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(&dvFE));
}

int dvReplay_call(const char* text)
{
    // The first character is the caller's framing ("?" from the cutter, STX from the client).
    if (text && text[0])
        dvFE.call(text + 1);
    return 1;
}

int dvReplay_getValue(int i)
{
    return i >= 0 && i < kValues ? values[i] : 0;
}

int dvReplay_setValue(int i, int v)
{
    if (i < 0 || i >= kValues)
        return 0;
    const int previous = values[i];
    values[i] = v;
    return previous;
}

int dvReplay_initRecordPort()
{
    return 0;
}

int dvReplay_initPlayoutPort()
{
    return 0;
}

int dvReplay_netClientActive()
{
    return 0;
}

int dvReplay_netClientReceiving()
{
    return 0;
}

int dvReplay_setVideoSize()
{
    return 0;
}

int dvReplay_setMessage()
{
    return 0;
}
