#pragma once

// Recordings for the player's tests: a stream encoded at test time goes through the stream
// sink as a live stream would, and the pictures the live decoder published are kept by number,
// so that playback can be compared with them byte for byte.

#include "strelka/CFfmpegFile.h"
#include "strelka/RtspLibTypes.h"
#include "tests/support/rtsp/h264TestStream.h"
#include "strelka/tests/strelkaTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace strelkatest {

struct Recording {
    std::string name;
    vtest::H264Stream stream;
    // What the live decoder published, by frame number: every indexed picture but the last ones
    // of a stream with B-pictures, which the decoder gives out only once pictures after them
    // come.
    std::map<uint64_t, Published> live;
    // Entries in the index: the live decoder numbered pictures 1 to this.
    uint64_t lastIndexed = 0;
    // Frame numbers of the I-pictures.
    std::vector<uint64_t> keyFrames;
};

// What arrives besides the stream's own units.
enum class ExtraUnits {
    None,
    // An empty unit after each access unit: a start code with nothing behind it in the recording.
    EmptyAfterEachPicture,
};

// Empty when the encoder is missing or the recording did not come out whole.
std::optional<Recording> recordStream(const vtest::H264StreamOptions& options,
                                       const std::string& name = "clip.h264",
                                       ExtraUnits extra = ExtraUnits::None);

// Keeps every status message in order.
class StatusRecorder {
public:
    static void onStatus(void* user, RtspLib::_eSTATUS_MSG message, RtspLib::_uStatusVal* value);
    std::vector<RtspLib::_eSTATUS_MSG> messages() const;
    std::vector<double> frameRates() const;
    void clear();

private:
    mutable std::mutex m_lock;
    std::vector<RtspLib::_eSTATUS_MSG> m_messages;
    std::vector<double> m_frameRates;
};

// Rewrites bytes of a file in place; false when it cannot.
bool patchFile(const std::string& path, uint64_t offset, const std::string& bytes);
// Little-endian bytes of a value, as the index holds them.
std::string littleEndian(uint64_t value, int bytes);

// A single-frame seek as the facade asks for it.
constexpr unsigned kSingleFrameSeek = CFfmpegFile::SEEK_SHOW | CFfmpegFile::SEEK_CLEAR |
                                      CFfmpegFile::SEEK_TRIM | CFfmpegFile::SEEK_TIMING;

// A recording and a player on it whose publisher ticks when the test says so.
class FilePlayerTest : public testing::Test {
protected:
    void record(const vtest::H264StreamOptions& options, ExtraUnits extra = ExtraUnits::None);
    void open(bool splitFields = false, const CFfmpegFile::Tuning& tuning = {});
    // Ticks the publisher until `count` pictures in all were delivered; false on time-out.
    bool tickUntil(size_t count);
    // Ticks once as soon as the read-ahead is full, so a loop finds its current frame queued.
    void tickWhenFull();
    // Ticks as tickWhenFull() until `count` pictures in all were delivered; false when a
    // generous number of ticks did not get there.
    bool tickWhenFullUntil(size_t count);
    std::vector<uint64_t> numbersFrom(size_t first) const;
    // Whether every delivered picture is the live decoder's picture of its number.
    bool matchesLive() const;

    LogCapture log;
    FakeClock clock;
    FrameRecorder frames;
    StatusRecorder status;
    Recording recording;
    std::unique_ptr<CFfmpegFile> player;
};

} // namespace strelkatest
