// The replay interface of Hexley.so and Halsted.so: each export acts on the one instance of the
// process. Halsted's version script leaves _setpos@8 and _getlength@4 out.

#include "replay/plugin/hexley/Hexley.h"
#include "replay/plugin/replayInterface.h"

#include <cmath>

using replay::resultFailed;
using replay::resultNoInstance;
using replay::resultOk;
using replay::resultUnchanged;

namespace {

Hexley* theInstance = nullptr;

// No exception crosses into the host: one that escapes counts as a failure.
template <typename Work>
int guarded(int onException, Work work)
{
    try {
        return work();
    } catch (...) {
        return onException;
    }
}

int answer(bool done)
{
    return done ? resultOk : resultFailed;
}

// The name as wide text, each byte the character of its value; a missing name is empty.
vcore::str fileName(const char* file)
{
    return vcore::str(file ? file : "");
}

} // namespace

Hexley* Hexley::instance()
{
    return theInstance;
}

int replay_startup(HWND parent)
{
    if (theInstance)
        return resultFailed;
    return guarded(resultFailed, [&] {
        auto* h = new Hexley(parent);
        // Halsted is kept only when a stream connected or is still connecting; after cameras
        // that all refused, a new start may be tried at once.
        if (hexleyGeneration::waitsForCamera && !h->streaming()) {
            delete h;
            return resultFailed;
        }
        theInstance = h;
        return resultOk;
    });
}

int replay_cleanup()
{
    if (!theInstance)
        return resultNoInstance;
    return guarded(resultFailed, [] {
        Hexley* h = theInstance;
        h->stopRecord();
        h->stop();
        theInstance = nullptr;
        delete h;
        return resultOk;
    });
}

int replay_record(const char* file)
{
    if (!theInstance)
        return resultNoInstance;
    return guarded(resultFailed, [&] { return answer(theInstance->record(fileName(file))); });
}

int replay_stopRecord()
{
    if (!theInstance)
        return resultNoInstance;
    return guarded(resultFailed, [] { return answer(theInstance->stopRecord()); });
}

int replay_play(const char* file, double from, double to)
{
    if (!theInstance)
        return resultNoInstance;
    if (!std::isfinite(from) || !std::isfinite(to))
        return resultFailed;
    return guarded(resultFailed, [&] { return answer(theInstance->play(fileName(file), from, to)); });
}

int replay_stop()
{
    if (!theInstance)
        return resultFailed;
    return guarded(resultFailed, [] { return theInstance->stop() ? resultOk : resultUnchanged; });
}

int replay_speed(double speed)
{
    if (!theInstance)
        return resultNoInstance;
    // Any value but 0 goes on to the player, as it comes.
    return guarded(resultFailed, [&] { return answer(theInstance->speed(speed)); });
}

int replay_step(double seconds)
{
    if (!theInstance)
        return resultNoInstance;
    if (!std::isfinite(seconds))
        return resultFailed;
    return guarded(resultFailed, [&] { return answer(theInstance->step(seconds)); });
}

int replay_seek(double value)
{
    if (!theInstance)
        return resultNoInstance;
    if (!std::isfinite(value))
        return resultFailed;
    // Only the sign counts: frame 1, or no frame at all.
    return guarded(resultFailed, [&] { return answer(theInstance->seek(value > 0 ? 1.0 : -1.0)); });
}

int replay_setpos(double fraction)
{
    if (!theInstance)
        return resultNoInstance;
    if (!std::isfinite(fraction))
        return resultFailed;
    return guarded(resultFailed, [&] { return answer(theInstance->setPos(fraction)); });
}

int replay_midposition(double x, double y)
{
    if (!theInstance)
        return resultNoInstance;
    return guarded(resultFailed, [&] { return answer(theInstance->midposition(x, y)); });
}

int replay_zoom(double factor)
{
    if (!theInstance)
        return resultNoInstance;
    return guarded(resultFailed, [&] { return answer(theInstance->zoom(factor)); });
}

int replay_getposition(double* seconds)
{
    if (!theInstance || !seconds)
        return resultFailed;
    *seconds = theInstance->getposition();
    return resultOk;
}

int replay_getlength(double* seconds)
{
    if (!theInstance || !seconds)
        return resultFailed;
    *seconds = theInstance->getlength();
    return resultOk;
}

int replay_resize(int width, int height, int keepAspect)
{
    if (!theInstance)
        return resultFailed;
    return guarded(resultFailed,
                   [&] { return theInstance->resizeVideo(width, height, keepAspect) ? resultOk : resultUnchanged; });
}

int replay_setcontrol(int flag)
{
    if (!theInstance)
        return resultFailed;
    theInstance->setControl((flag & 0xFF) != 0);
    return resultOk;
}

int replay_setFPS(double framesPerSecond)
{
    if (!theInstance)
        return resultFailed;
    return guarded(resultFailed, [&] {
        theInstance->setFPS(framesPerSecond);
        return resultOk;
    });
}

int replay_resync(int mode)
{
    if (!theInstance)
        return resultNoInstance;
    return guarded(resultFailed, [&] {
        theInstance->resync((mode & 0xFF) != 0);
        return resultOk;
    });
}
