/*
 * Gives the tests their surroundings: the camera list goes through an environment variable, the
 * library is opened by full path, and waits keep the calling thread's messages moving. hostWindow
 * relies on serveUntil to become visible, and both picture checks go through the synthetic
 * camera's bar code.
 */
#include "fenrow/dv/tests/dvTestStation.h"

#include "fenrow/dv/tests/dvTestDecode.h"
#include "platform/dshow/syntheticDv.h"
#include "platform/user/messages.h"
#include "tests/support/programFolder.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace dvtest {

cameras::cameras(const char* list)
{
    set(list);
}

cameras::~cameras()
{
    // The variable is removed, not restored, so a value set before the object existed is lost.
    unsetenv("VPLATFORM_DV_DEVICES");
}

void cameras::set(const char* list)
{
    setenv("VPLATFORM_DV_DEVICES", list, 1);
}

std::optional<uint64_t> cameraFrameOf(const std::string& frame, uint64_t from)
{
    const std::optional<decodedPicture> picture = decodeDv(frame);
    // A caller walking a recording passes the previous number + 1 as `from`, so after frame 7 a
    // repeated 7 is rejected here, before anything is encoded.
    if (!picture || !picture->barCode || *picture->barCode < from)
        return std::nullopt;
    const std::vector<uint8_t> camera = platform::syntheticDvFrame(true, *picture->barCode);
    // The sizes are compared first because memcmp reads frame.size() bytes from both buffers.
    if (camera.size() != frame.size() || std::memcmp(camera.data(), frame.data(), frame.size()) != 0)
        return std::nullopt;
    return *picture->barCode;
}

void pumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool serveUntil(const std::function<bool()>& condition)
{
    // Between checks the queue is emptied, then the thread sleeps until new input or for 10 ms, so
    // a condition that changes without a message is still noticed soon.
    return vtest::waitFor(condition, vtest::kDefaultDeadline, [] {
        pumpMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    });
}

fenrowLibrary::fenrowLibrary(const char* file)
{
    const std::string path = vtest::programFolder() + "/" + file;
    _lib.open(vcore::str(path.c_str()), false);
}

fenrowLibrary::~fenrowLibrary()
{
    unload();
}

void fenrowLibrary::unload()
{
    _lib.close();
}

void* fenrowLibrary::symbol(const char* name) const
{
    return _lib.symbol(vcore::str(name));
}

// Without a frame: what the window shows is the video and nothing else.
hostWindow::hostWindow(int x, int y, int w, int h) : _window(u"host", vwin::widgetFlag::popup, nullptr)
{
    _window.setGeometry(x, y, w, h);
    _window.show();
    serveUntil([&] { return _window.isVisible(); });
}

std::optional<uint32_t> hostWindow::shownFrame() const
{
    const std::optional<platform::Pixels> pixels = platform::captureWindow(hwnd());
    // Empty both when the window cannot be captured and when its picture has no readable bar code.
    return pixels ? platform::readDvBarCode(*pixels) : std::nullopt;
}

std::string fenrowLog()
{
    return vtest::readFile("fenrow.log");
}

} // namespace dvtest
