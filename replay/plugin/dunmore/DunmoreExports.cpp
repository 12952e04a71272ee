// The replay interface of Dunmore.so: each export acts on the one instance of the process.

#include "replay/plugin/dunmore/Dunmore.h"
#include "replay/plugin/replayInterface.h"

#include <cstdio>

using replay::resultFailed;
using replay::resultNoInstance;
using replay::resultOk;

namespace {

Dunmore* theInstance = nullptr;

int answer(bool done)
{
    return done ? resultOk : resultFailed;
}

} // namespace

Dunmore* Dunmore::instance()
{
    return theInstance;
}

int replay_startup(HWND parent)
{
    std::printf("Dunmore startup\r\n");
    std::fflush(stdout);
    if (theInstance)
        return resultFailed;
    auto* made = new Dunmore(parent);
    // No library, or no video: no instance, so the host tries another plug-in.
    if (!made->started()) {
        delete made;
        return resultFailed;
    }
    theInstance = made;
    return resultOk;
}

int replay_cleanup()
{
    if (!theInstance)
        return resultNoInstance;
    theInstance->stopRecord();
    theInstance->stop();
    Dunmore* going = theInstance;
    theInstance = nullptr;
    delete going;
    return resultOk;
}

int replay_record(const char* file)
{
    if (!theInstance)
        return resultNoInstance;
    // The name is only shown: the library records into its own record file.
    std::printf("start record: %s\n", file ? file : "");
    std::fflush(stdout);
    return answer(theInstance->record());
}

int replay_stopRecord()
{
    if (!theInstance)
        return resultNoInstance;
    theInstance->stopRecord();
    return resultOk;
}

int replay_play(const char*, double from, double to)
{
    if (!theInstance)
        return resultNoInstance;
    // The name is not used: the library replays its own play file.
    return answer(theInstance->play(from, to));
}

int replay_stop()
{
    if (!theInstance)
        return resultFailed;
    theInstance->stop();
    return resultOk;
}

int replay_speed(double speed)
{
    if (!theInstance)
        return resultNoInstance;
    return answer(theInstance->speed(speed));
}

int replay_step(double seconds)
{
    if (!theInstance)
        return resultNoInstance;
    return answer(theInstance->step(seconds));
}

int replay_seek(double)
{
    return resultNoInstance;
}

int replay_midposition(double, double)
{
    return theInstance ? resultFailed : resultNoInstance;
}

int replay_zoom(double)
{
    return theInstance ? resultFailed : resultNoInstance;
}

int replay_getposition(double* seconds)
{
    if (!theInstance || !seconds)
        return resultFailed;
    *seconds = theInstance->getposition();
    return resultOk;
}

int replay_resize(int width, int height, int keepAspect)
{
    if (!theInstance)
        return resultFailed;
    theInstance->resize(width, height, keepAspect);
    return resultOk;
}

int replay_setcontrol(int)
{
    return theInstance ? resultOk : resultFailed;
}

int replay_setFPS(double)
{
    return theInstance ? resultOk : resultFailed;
}
