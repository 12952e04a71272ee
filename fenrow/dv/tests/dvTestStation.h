#pragma once

// A station for the tests of the DV library in its graphs and behind its C interface: the
// synthetic cameras the platform offers, the real "fenrow_dv.so" loaded from the test program's
// folder, a caller's window, and waits that serve the test thread's windows as a program's main
// thread would.

#include "fenrow/dv/dvReplay.h"
#include "framework/core/lib.h"
#include "framework/win/vWidget.h"
#include "platform/user/capture.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace dvtest {

// The cameras listed while the object lives ("synthetic:pal", "" for none).
class cameras {
public:
    explicit cameras(const char* list);
    ~cameras();
    cameras(const cameras&) = delete;
    cameras& operator=(const cameras&) = delete;
    void set(const char* list);
};

// The synthetic PAL camera's frame number of a recorded frame (its bytes), when the frame is
// byte for byte the camera's frame of that number and that number is `from` or later. The number
// is read from the picture's bar code: a camera that falls behind skips ahead to where it should
// be, so on a busy machine records made a few seconds apart can lie hundreds of camera frames
// apart, too many to encode each candidate.
std::optional<uint64_t> cameraFrameOf(const std::string& frame, uint64_t from);

// Dispatches every message waiting for the calling thread.
void pumpMessages();
// Waits for `condition` with the calling thread's windows served.
bool serveUntil(const std::function<bool()>& condition);

// The library, loaded by the calling thread (whose windows the front end's become) until the
// object goes or unload() is called.
class fenrowLibrary {
public:
    explicit fenrowLibrary(const char* file = "fenrow_dv.so");
    ~fenrowLibrary();
    fenrowLibrary(const fenrowLibrary&) = delete;
    fenrowLibrary& operator=(const fenrowLibrary&) = delete;

    bool loaded() const { return _lib.handle() != nullptr; }
    void unload();
    // The exported function or variable of that name; null when there is none.
    void* symbol(const char* name) const;
    template <typename F>
    F function(const char* name) const
    {
        return reinterpret_cast<F>(symbol(name));
    }

private:
    vcore::lib _lib;
};

// A dvReplay_ function of the library, typed by its declaration: dv(library, dvReplay_init).
#define dv(library, name) (library).function<decltype(&::name)>(#name)

// A shown top-level window of the test's thread, the caller's window of the video.
class hostWindow {
public:
    hostWindow(int x = 40, int y = 40, int w = 320, int h = 240);
    HWND hwnd() const { return _window.winId(); }
    // The frame number the video in the window shows, read from the synthetic camera's bar code.
    std::optional<uint32_t> shownFrame() const;
    void destroy() { _window.destroy(); }

private:
    vwin::vWidget _window;
};

// The whole of "fenrow.log" as it stands.
std::string fenrowLog();

} // namespace dvtest
