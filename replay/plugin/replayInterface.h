#pragma once

// The replay C interface between the replay plug-ins (Hexley, Halsted, Dunmore and any other
// file that answers it) and their hosts (the scoring client and the replay host): the function
// types, the exported names, the results, and the names each host looks up, in its order.
//
// A plug-in exports each function under its decorated name, underscore, name, '@' and the bytes
// of its arguments ("_play@20"). '@' cannot stand in an ELF symbol name, so the symbol carries
// '$' instead ("_play$20"); hosts look the names up with '@' through vcore::lib, which maps it.
// The byte counts are those of the stations' 32-bit platform and stay as they are, although
// pointers take 8 bytes here. There is one calling convention on this platform, so the stations'
// stdcall is the C convention.
//
// Each plug-in file holds at most one instance, from a successful _startup@4 to _cleanup@0 (or to
// the end of the process: no host calls _cleanup@0 when it ends). Hosts never make two calls at
// the same time. Times are seconds, fractions run from 0 to 1, file names are 8-bit text in which
// every byte is the character of its value.

#include "platform/types.h"

namespace replay {

// Results.
constexpr int resultOk = 1;
// Failure, or no instance for the queries and settings.
constexpr int resultFailed = -1;
// No instance for an operation, or not supported.
constexpr int resultNoInstance = -2;
// Only _resize@12 and _stop@0, when the plug-in's own operation answered false.
constexpr int resultUnchanged = 0;

using startupFunction = int (*)(HWND parent);
using cleanupFunction = int (*)();
using recordFunction = int (*)(const char* file);
using stopRecordFunction = int (*)();
using playFunction = int (*)(const char* file, double from, double to);
using stopFunction = int (*)();
using speedFunction = int (*)(double speed);
using stepFunction = int (*)(double seconds);
using seekFunction = int (*)(double value);
using setposFunction = int (*)(double fraction);
using midpositionFunction = int (*)(double x, double y);
using zoomFunction = int (*)(double factor);
using getpositionFunction = int (*)(double* seconds);
using getlengthFunction = int (*)(double* seconds);
using resizeFunction = int (*)(int width, int height, int keepAspect);
// Only the low byte of the flag counts.
using setcontrolFunction = int (*)(int flag);
using setFPSFunction = int (*)(double framesPerSecond);
// Only the low byte of the mode counts.
using resyncFunction = int (*)(int mode);
// Ends a replay and leaves a recording running; its result is not looked at. No plug-in of the
// system exports it, but the replay host looks for it.
using stopReplayFunction = int (*)();

// The exported names, as hosts look them up.
constexpr const char16_t* startupName = u"_startup@4";
constexpr const char16_t* cleanupName = u"_cleanup@0";
constexpr const char16_t* recordName = u"_record@4";
constexpr const char16_t* stopRecordName = u"_stopRecord@0";
constexpr const char16_t* playName = u"_play@20";
constexpr const char16_t* stopName = u"_stop@0";
constexpr const char16_t* speedName = u"_speed@8";
constexpr const char16_t* stepName = u"_step@8";
constexpr const char16_t* seekName = u"_seek@8";
constexpr const char16_t* setposName = u"_setpos@8";
constexpr const char16_t* midpositionName = u"_midposition@16";
constexpr const char16_t* zoomName = u"_zoom@8";
constexpr const char16_t* getpositionName = u"_getposition@4";
constexpr const char16_t* getlengthName = u"_getlength@4";
constexpr const char16_t* resizeName = u"_resize@12";
constexpr const char16_t* setcontrolName = u"_setcontrol@4";
constexpr const char16_t* setFPSName = u"_setFPS@8";
constexpr const char16_t* resyncName = u"_resync@4";
constexpr const char16_t* stopReplayName = u"_stopReplay@0";

// The eighteen functions of the interface.
constexpr const char16_t* interfaceNames[] = {
    startupName, cleanupName,     recordName, stopRecordName,  playName,        stopName,
    speedName,   stepName,        seekName,   setposName,      midpositionName, zoomName,
    getpositionName, getlengthName, resizeName, setcontrolName, setFPSName,     resyncName,
};

// What the scoring client looks up, in its order: all but _seek@8.
constexpr const char16_t* clientNames[] = {
    startupName, cleanupName,     recordName,      playName,        stopName,      stopRecordName,
    speedName,   stepName,        resizeName,      zoomName,        midpositionName, getpositionName,
    getlengthName, setposName,    setcontrolName,  setFPSName,      resyncName,
};

// What the replay host looks up, in its order.
constexpr const char16_t* hostNames[] = {
    startupName,     cleanupName,     recordName, playName,       stopName,       speedName,     stepName,
    zoomName,        midpositionName, getpositionName, resizeName, stopRecordName, stopReplayName,
};

} // namespace replay

// The exports as a plug-in defines them: C linkage, default visibility, and the decorated name
// as the symbol. A plug-in defines those it offers; hosts never call them directly but look the
// names up in the file they loaded.
#define REPLAY_API __attribute__((visibility("default")))

extern "C" {
REPLAY_API int replay_startup(HWND parent) __asm__("_startup$4");
REPLAY_API int replay_cleanup() __asm__("_cleanup$0");
// `file` is borrowed for the call.
REPLAY_API int replay_record(const char* file) __asm__("_record$4");
REPLAY_API int replay_stopRecord() __asm__("_stopRecord$0");
// `file` is borrowed for the call.
REPLAY_API int replay_play(const char* file, double from, double to) __asm__("_play$20");
REPLAY_API int replay_stop() __asm__("_stop$0");
REPLAY_API int replay_speed(double speed) __asm__("_speed$8");
REPLAY_API int replay_step(double seconds) __asm__("_step$8");
REPLAY_API int replay_seek(double value) __asm__("_seek$8");
REPLAY_API int replay_setpos(double fraction) __asm__("_setpos$8");
REPLAY_API int replay_midposition(double x, double y) __asm__("_midposition$16");
REPLAY_API int replay_zoom(double factor) __asm__("_zoom$8");
// `seconds` is written, never kept.
REPLAY_API int replay_getposition(double* seconds) __asm__("_getposition$4");
REPLAY_API int replay_getlength(double* seconds) __asm__("_getlength$4");
REPLAY_API int replay_resize(int width, int height, int keepAspect) __asm__("_resize$12");
REPLAY_API int replay_setcontrol(int flag) __asm__("_setcontrol$4");
REPLAY_API int replay_setFPS(double framesPerSecond) __asm__("_setFPS$8");
REPLAY_API int replay_resync(int mode) __asm__("_resync$4");
REPLAY_API int replay_stopReplay() __asm__("_stopReplay$0");
}
