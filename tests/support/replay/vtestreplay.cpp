// A replay plug-in for the hosts' tests: it answers the replay interface as a plug-in with one
// instance does, makes no window and no video, and appends every call with its arguments and its
// answer to "vtestreplay.calls" in the working directory (replayCalls.h reads it back). Built
// three times: "vtestreplay.so" exports the interface's eighteen names, "vtestreplaydv.so" the
// DV plug-in's fifteen, "vtestreplay_lean.so" only _startup@4, _cleanup@0, _zoom@8,
// _getposition@4 and _stopReplay@0, which a host may look for.
//
// A test may change the answers: each line "<name> <number>" of "vtestreplay.answers" in the
// working directory replaces the answer the instance gives to that call ("_startup@4 -1" refuses
// to start, so no instance is made); "position <seconds>" and "length <seconds>" set what
// _getposition@4 and _getlength@4 write.

#include "replay/plugin/replayInterface.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

bool instance = false;

// The value of `key` in the answers file, if it has one.
std::optional<double> answerFor(const char* key)
{
    FILE* f = std::fopen("vtestreplay.answers", "r");
    if (!f)
        return std::nullopt;
    std::optional<double> found;
    char name[64];
    double value = 0;
    while (std::fscanf(f, "%63s %lf", name, &value) == 2) {
        if (std::strcmp(name, key) == 0)
            found = value;
    }
    std::fclose(f);
    return found;
}

// The answer with an instance: the given one, unless the test replaced it.
int withInstance(const char* name, int given)
{
    const std::optional<double> a = answerFor(name);
    return a ? static_cast<int>(*a) : given;
}

int noted(const std::string& call, int result)
{
    if (FILE* f = std::fopen("vtestreplay.calls", "a")) {
        std::fprintf(f, "%s=%d\n", call.c_str(), result);
        std::fclose(f);
    }
    return result;
}

std::string number(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

std::string text(const char* s)
{
    return s ? s : "(null)";
}

// The call as it is noted, with its answer with or without the instance.
int call(const char* name, const std::string& arguments, int noInstance, int given)
{
    const std::string line = std::string(name) + "(" + arguments + ")";
    return noted(line, instance ? withInstance(name, given) : noInstance);
}

} // namespace

int replay_startup(HWND parent)
{
    const std::string arguments = parent ? "window" : "(null)";
    if (instance)
        return noted("_startup@4(" + arguments + ")", replay::resultFailed);
    const int result = withInstance("_startup@4", replay::resultOk);
    instance = result > 0;
    return noted("_startup@4(" + arguments + ")", result);
}

int replay_cleanup()
{
    const int result = call("_cleanup@0", "", replay::resultNoInstance, replay::resultOk);
    instance = false;
    return result;
}

int replay_record(const char* file)
{
    return call("_record@4", text(file), replay::resultNoInstance, replay::resultOk);
}

int replay_stopRecord()
{
    return call("_stopRecord@0", "", replay::resultNoInstance, replay::resultOk);
}

int replay_play(const char* file, double from, double to)
{
    return call("_play@20", text(file) + "," + number(from) + "," + number(to), replay::resultNoInstance,
                replay::resultOk);
}

int replay_stop()
{
    return call("_stop@0", "", replay::resultFailed, replay::resultOk);
}

int replay_speed(double speed)
{
    return call("_speed@8", number(speed), replay::resultNoInstance, replay::resultOk);
}

int replay_step(double seconds)
{
    return call("_step@8", number(seconds), replay::resultNoInstance, replay::resultOk);
}

int replay_seek(double value)
{
    return call("_seek@8", number(value), replay::resultNoInstance, replay::resultOk);
}

int replay_setpos(double fraction)
{
    return call("_setpos@8", number(fraction), replay::resultNoInstance, replay::resultOk);
}

int replay_midposition(double x, double y)
{
    return call("_midposition@16", number(x) + "," + number(y), replay::resultNoInstance, replay::resultFailed);
}

int replay_zoom(double factor)
{
    return call("_zoom@8", number(factor), replay::resultNoInstance, replay::resultFailed);
}

int replay_getposition(double* seconds)
{
    const int result = call("_getposition@4", seconds ? "out" : "(null)", replay::resultFailed,
                            seconds ? replay::resultOk : replay::resultFailed);
    if (instance && seconds && result == replay::resultOk)
        *seconds = answerFor("position").value_or(0.0);
    return result;
}

int replay_getlength(double* seconds)
{
    const int result = call("_getlength@4", seconds ? "out" : "(null)", replay::resultFailed,
                            seconds ? replay::resultOk : replay::resultFailed);
    if (instance && seconds && result == replay::resultOk)
        *seconds = answerFor("length").value_or(0.0);
    return result;
}

int replay_resize(int width, int height, int keepAspect)
{
    return call("_resize@12", std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(keepAspect),
                replay::resultFailed, replay::resultOk);
}

int replay_setcontrol(int flag)
{
    return call("_setcontrol@4", std::to_string(flag), replay::resultFailed, replay::resultOk);
}

int replay_setFPS(double framesPerSecond)
{
    return call("_setFPS@8", number(framesPerSecond), replay::resultFailed, replay::resultOk);
}

int replay_resync(int mode)
{
    return call("_resync@4", std::to_string(mode), replay::resultNoInstance, replay::resultOk);
}

int replay_stopReplay()
{
    return call("_stopReplay@0", "", replay::resultNoInstance, replay::resultOk);
}
