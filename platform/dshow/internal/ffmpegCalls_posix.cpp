/*
 * Resolves the FFmpeg functions at run time with dlopen and dlsym into one static table. The first
 * call of ffmpeg() runs load(), which opens the three libraries and looks up each function by
 * name; later calls get the same answer, null included. The table is handed out only when every
 * lookup succeeded, so a caller with a non-null pointer need not check single entries.
 */
#include "platform/dshow/internal/ffmpegCalls.h"

#include "platform/sys/debugLog.h"

#include <string>

#include <dlfcn.h>

namespace platform::dshow {

namespace {

#define V_STRING(x) #x
// The extra step expands the version macro before # makes it text: a major of 60 gives
// "libavcodec.so.60", while V_STRING alone would give the macro's name.
#define V_MAJOR(x) V_STRING(x)

// The libraries of the major versions the platform was built with, by their shared names.
void* openLibrary(const char* name)
{
    // RTLD_NOW makes unresolved functions fail here, not in the middle of a later call.
    void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        platform::debugLog("dshow", "%s not loaded: %s", name, ::dlerror());
    return library;
}

template <typename F>
bool find(void* library, const char* name, F& out)
{
    // A null handle must not reach dlsym, which on glibc takes it as RTLD_DEFAULT and searches the
    // whole program.
    out = library ? reinterpret_cast<F>(::dlsym(library, name)) : nullptr;
    if (!out)
        platform::debugLog("dshow", "FFmpeg has no %s", name);
    return out != nullptr;
}

ffmpegCalls* load()
{
    void* codec = openLibrary("libavcodec.so." V_MAJOR(LIBAVCODEC_VERSION_MAJOR));
    void* util = openLibrary("libavutil.so." V_MAJOR(LIBAVUTIL_VERSION_MAJOR));
    void* scale = openLibrary("libswscale.so." V_MAJOR(LIBSWSCALE_VERSION_MAJOR));
    static ffmpegCalls calls;
    bool all = true;
    // find stands left of && so that it runs even after a miss, and the log names every absent
    // function.
    all = find(codec, "avcodec_find_decoder", calls.avcodec_find_decoder) && all;
    all = find(codec, "avcodec_find_encoder", calls.avcodec_find_encoder) && all;
    all = find(codec, "avcodec_alloc_context3", calls.avcodec_alloc_context3) && all;
    all = find(codec, "avcodec_free_context", calls.avcodec_free_context) && all;
    all = find(codec, "avcodec_open2", calls.avcodec_open2) && all;
    all = find(codec, "avcodec_send_packet", calls.avcodec_send_packet) && all;
    all = find(codec, "avcodec_receive_frame", calls.avcodec_receive_frame) && all;
    all = find(codec, "avcodec_send_frame", calls.avcodec_send_frame) && all;
    all = find(codec, "avcodec_receive_packet", calls.avcodec_receive_packet) && all;
    all = find(codec, "av_packet_alloc", calls.av_packet_alloc) && all;
    all = find(codec, "av_packet_free", calls.av_packet_free) && all;
    all = find(codec, "av_packet_unref", calls.av_packet_unref) && all;
    all = find(util, "av_frame_alloc", calls.av_frame_alloc) && all;
    all = find(util, "av_frame_free", calls.av_frame_free) && all;
    all = find(util, "av_frame_unref", calls.av_frame_unref) && all;
    all = find(util, "av_frame_get_buffer", calls.av_frame_get_buffer) && all;
    all = find(util, "av_frame_make_writable", calls.av_frame_make_writable) && all;
    all = find(scale, "sws_getCachedContext", calls.sws_getCachedContext) && all;
    all = find(scale, "sws_scale", calls.sws_scale) && all;
    all = find(scale, "sws_freeContext", calls.sws_freeContext) && all;
    // The libraries stay loaded for the rest of the process: pictures and contexts made with
    // them may live as long.
    return all ? &calls : nullptr;
}

} // namespace

const ffmpegCalls* ffmpeg()
{
    // Initialization of a local static runs once even with several threads calling; a failed load
    // is not tried again.
    static ffmpegCalls* const calls = load();
    return calls;
}

} // namespace platform::dshow
