// A DV library for the tests of its callers, built as "fenrow_dv.so" into the folder of the
// Dunmore test program that loads it, and as "vtestfenrow.so" beside the test programs for the
// scoring client's DV panel. It shows no video: it appends every call with its arguments to
// "fenrow_dv.calls" in the working directory, and answers as "fenrow_dv.answers" there says
// (lines "<function without dvReplay_> <number>"; 1, or 25 frames per second, otherwise).
//
// Built with FAKE_FENROW_SPARSE it has dvReplay_init alone.

#include "fenrow/dv/dvReplay.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

double answer(const char* name, double given)
{
    FILE* f = std::fopen("fenrow_dv.answers", "r");
    if (!f)
        return given;
    char key[64];
    double value = 0;
    double found = given;
    while (std::fscanf(f, "%63s %lf", key, &value) == 2)
        if (std::strcmp(key, name) == 0)
            found = value;
    std::fclose(f);
    return found;
}

void note(const std::string& call)
{
    if (FILE* f = std::fopen("fenrow_dv.calls", "a")) {
        std::fprintf(f, "%s\n", call.c_str());
        std::fclose(f);
    }
}

} // namespace

int dvReplay_init(HWND parent)
{
    note(std::string("init ") + (parent ? "window" : "null"));
    return static_cast<int>(answer("init", 1));
}

#if !defined(FAKE_FENROW_SPARSE)

namespace {

std::string text(const char* s)
{
    return s ? "\"" + std::string(s) + "\"" : "null";
}

} // namespace

int dvReplay_reinit(HWND)
{
    note("reinit");
    return 1;
}

int dvReplay_setSize(int w, int h)
{
    note("setSize " + std::to_string(w) + " " + std::to_string(h));
    return 1;
}

int dvReplay_setPos(int x, int y)
{
    note("setPos " + std::to_string(x) + " " + std::to_string(y));
    return 1;
}

int dvReplay_live()
{
    note("live");
    return 1;
}

int dvReplay_startRecord(const char* file)
{
    note("startRecord " + text(file));
    return static_cast<int>(answer("startRecord", 1));
}

void dvReplay_stopRecord()
{
    note("stopRecord");
}

int dvReplay_call(const char* text)
{
    note(std::string("call ") + (text ? text : "null"));
    return 1;
}

int dvReplay_replay(int from, int to, const char* file)
{
    note("replay " + std::to_string(from) + " " + std::to_string(to) + " " + text(file));
    return static_cast<int>(answer("replay", 1));
}

int dvReplay_setSpeed(double speed)
{
    char line[64];
    std::snprintf(line, sizeof line, "setSpeed %g", speed);
    note(line);
    return static_cast<int>(answer("setSpeed", 1));
}

int dvReplay_seekPosition(uint64_t frame)
{
    note("seekPosition " + std::to_string(static_cast<int64_t>(frame)));
    return static_cast<int>(answer("seekPosition", 1));
}

int dvReplay_playElement(int n)
{
    note("playElement " + std::to_string(n));
    return static_cast<int>(answer("playElement", 1));
}

// Not the real library's: some callers look it up all the same.
extern "C" DVREPLAY_API int dvReplay_getLength()
{
    note("getLength");
    return 0;
}

int dvReplay_getTime()
{
    note("getTime");
    return 0;
}

uint64_t dvReplay_playedFrame()
{
    return static_cast<uint64_t>(static_cast<int64_t>(answer("playedFrame", 0)));
}

double dvReplay_speed()
{
    return answer("speed", 1);
}

int dvReplay_playing()
{
    note("playing");
    return 0;
}

uint32_t dvReplay_framesPerSecond()
{
    return static_cast<uint32_t>(answer("framesPerSecond", 25));
}

uint32_t dvReplay_frameCount()
{
    note("frameCount");
    return 0;
}

#endif
