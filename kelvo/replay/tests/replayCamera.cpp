/*
 * Makes the camera stream for the video tests and measures what came of it. The first request
 * encodes the pictures into a temporary file whose path later requests share. The other two
 * functions work alone, one on a captured window, the other on a recording's index file.
 */
#include "kelvo/replay/tests/replayCamera.h"

#include "tests/support/rtsp/h264TestStream.h"
#include "tests/support/tempDir.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vtest {

const std::string& replayCameraFile()
{
    // Runs on the first call only, so a failed encoding or write leaves the path empty for the
    // whole program.
    static const std::string path = [] {
        H264StreamOptions options;
        options.width = 128;
        options.height = 72;
        options.frames = 1500;
        options.gop = 1;
        // Picture 0 gets level 16, picture 109 gets 234, and picture 110 is back at 16.
        options.paint = [](uint8_t* y, int stride, int width, int height, int index) {
            for (int row = 0; row < height; ++row)
                std::memset(y + row * stride, 16 + 2 * (index % 110), static_cast<size_t>(width));
        };
        const auto encoded = makeH264Stream(options);
        if (!encoded)
            return std::string();
        std::string bytes;
        for (const auto& chunk : encoded->chunks())
            bytes.append(chunk.begin(), chunk.end());
        // Kept for the whole test program; the folder goes when it ends.
        static TempDir folder("replay-camera");
        const std::string file = folder.file("camera.h264");
        return writeFile(file, bytes) ? file : std::string();
    }();
    return path;
}

int greyInTheMiddle(const platform::Pixels& shown)
{
    if (shown.width < 2 || shown.height < 2)
        return -1;
    const uint32_t c = shown.at(shown.width / 2, shown.height / 2);
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    // Red and blue may each differ from green by up to 12: 100, 110, 120 gives 110.
    if (std::abs(r - g) > 12 || std::abs(b - g) > 12)
        return -1;
    return g;
}

uint64_t recordedPictures(const std::string& index)
{
    // A header of 20 bytes, then an entry of 28 bytes for each picture.
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(index, error);
    // The size check keeps the unsigned subtraction from wrapping; division drops a partly written
    // entry, so 86 bytes count as 2.
    return error || size < 20 ? 0 : (size - 20) / 28;
}

} // namespace vtest
