/*
 * Makes the camera's stream file on first use, keeps the calling thread's window messages moving
 * during waits, and works out a recording's progress from its index file's size.
 */
#include "pellam/tests/pellamTest.h"

#include "platform/user/messages.h"
#include "tests/support/rtsp/h264TestStream.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <filesystem>

namespace pellamtest {

const std::string& cameraStream()
{
    // A failure is kept too: the empty path stays for the whole run, with no second try.
    static const std::string path = [] {
        vtest::H264StreamOptions options;
        options.width = 128;
        options.height = 72;
        options.frames = 1500;
        options.gop = 1;
        const auto encoded = vtest::makeH264Stream(options);
        if (!encoded)
            return std::string();
        std::string bytes;
        for (const auto& chunk : encoded->chunks())
            bytes.append(chunk.begin(), chunk.end());
        // Kept for the whole test program; the folder goes when it ends.
        static vtest::TempDir folder("pellam-camera");
        const std::string file = folder.file("camera.h264");
        return vtest::writeFile(file, bytes) ? file : std::string();
    }();
    return path;
}

void pump()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    return vtest::waitFor(condition, deadline, [] {
        pump();
        // Sleeps at most 10 ms, less when a message arrives. The pump before it empties the queue,
        // since messages already seen there would not end the sleep.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        pump();
    });
}

uint64_t indexEntries(const std::string& index)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(index, error);
    // Whole entries only: 1430 bytes give (1430 - 20) / 28 = 50. Below 20 the unsigned subtraction
    // would wrap.
    return error || size < 20 ? 0 : (size - 20) / 28;
}

} // namespace pellamtest
