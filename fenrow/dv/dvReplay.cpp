// The dvReplay_ functions over the library's one front end, and the front end itself: made by
// the first call that needs it, ended when the library is unloaded.

#include "fenrow/dv/dvReplay.h"

#include "fenrow/dv/dvFrontEnd.h"
#include "framework/core/str.h"

#include <cstdint>

namespace vvideo {

dvFrontEnd* dvFE = nullptr;

} // namespace vvideo

namespace {

using vvideo::dvFrontEnd;

// Nothing is made while the library loads: the loader's lock is held meanwhile, and the front
// end's window waits for the windowing system's thread, which may itself wait for that lock (a
// plain dlopen would never return). Made by the first call instead, the front end is also
// ended at unload ahead of the library's other globals, which it uses.
struct madeFrontEnd {
    dvFrontEnd frontEnd;
    madeFrontEnd() { vvideo::dvFE = &frontEnd; }
    ~madeFrontEnd() { vvideo::dvFE = nullptr; }
};

dvFrontEnd& fe()
{
    static madeFrontEnd made;
    return made.frontEnd;
}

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
    fe().setInput(input);
}

void dvReplay_setRecFile(const char* path)
{
    fe().setRecFile(wide(path));
}

void dvReplay_setPlayFile(const char* path)
{
    fe().setPlayFile(wide(path));
}

void dvReplay_setRemoteFile(const char* path)
{
    fe().setRemoteFile(wide(path));
}

void dvReplay_setMaxRecFrames(uint32_t n)
{
    fe().setMaxRecFrames(n);
}

void dvReplay_setMaxPlayFrames(uint32_t n)
{
    fe().setMaxPlayFrames(n);
}

void dvReplay_setPlayDelay(int ms)
{
    fe().setPlayDelay(ms);
}

void dvReplay_setMaxFilesize(uint32_t frames)
{
    fe().setMaxFilesize(frames);
}

void dvReplay_setDeinterlace(int on)
{
    fe().setDeinterlace(on != 0);
}

HWND dvReplay_setInfoDrain(HWND drain, UINT msg, play_info* info)
{
    return fe().setInfoDrain(drain, msg, info);
}

int dvReplay_init(HWND parent)
{
    return answer(fe().showWindow(parent));
}

int dvReplay_initNoNet(HWND parent)
{
    return answer(fe().showWindow(parent));
}

int dvReplay_playinit(HWND parent)
{
    return answer(fe().showWindow(parent));
}

int dvReplay_reinit(HWND parent)
{
    return answer(fe().showWindow(parent));
}

int dvReplay_done()
{
    return answer(fe().hideWindow());
}

void dvReplay_quit()
{
    fe().done();
}

int dvReplay_setSize(int w, int h)
{
    return answer(fe().setSize(w, h));
}

int dvReplay_setPos(int x, int y)
{
    return answer(fe().setPos(x, y));
}

int dvReplay_live()
{
    return answer(fe().live());
}

int dvReplay_pause()
{
    return answer(fe().pause());
}

int dvReplay_resume()
{
    return answer(fe().resume());
}

int dvReplay_replay(int from, int to, const char* file)
{
    // Sign-extended: a negative frame stays negative in 64 bits.
    return answer(fe().replay(static_cast<uint64_t>(static_cast<int64_t>(from)),
                              static_cast<uint64_t>(static_cast<int64_t>(to)), wide(file)));
}

int dvReplay_setSpeed(double speed)
{
    return answer(fe().setSpeed(speed));
}

int dvReplay_seekPosition(uint64_t frame)
{
    return answer(fe().seekPosition(frame));
}

int dvReplay_playElement(int n)
{
    return answer(fe().playElement(n));
}

int dvReplay_startRecord(const char* file)
{
    return answer(fe().startRecord(wide(file)));
}

void dvReplay_stopRecord()
{
    fe().stopRecord();
}

int dvReplay_paused()
{
    return answer(fe().paused());
}

int dvReplay_playing()
{
    return answer(fe().playing());
}

double dvReplay_speed()
{
    return fe().speed();
}

uint64_t dvReplay_lastFrame()
{
    return fe().lastFrame();
}

uint64_t dvReplay_playedFrame()
{
    return fe().playedFrame();
}

uint64_t dvReplay_writtenFrame()
{
    return fe().writtenFrame();
}

uint32_t dvReplay_frameSize()
{
    return fe().frameSize();
}

uint32_t dvReplay_framesPerSecond()
{
    return fe().framesPerSecond();
}

uint32_t dvReplay_frameCount()
{
    return fe().frameCount();
}

int dvReplay_getTime()
{
    return fe().getTime();
}

void dvReplay_getRecFilename(char* buffer)
{
    fe().getRecFilename(buffer);
}

int64_t dvReplay_object()
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(&fe()));
}

int dvReplay_call(const char* text)
{
    // The first character is the caller's framing ("?" from the cutter, STX from the client).
    if (text && text[0])
        fe().call(text + 1);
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
