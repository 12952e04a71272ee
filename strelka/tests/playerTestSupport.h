#pragma once

// Recordings for the player's tests: a stream encoded at test time goes through the stream
// sink as a live stream would, and the pictures the live decoder published are kept by number,
// so that playback can be compared with them byte for byte.

#include "strelka/RtspLibTypes.h"
#include "strelka/tests/h264TestStream.h"
#include "strelka/tests/strelkaTestSupport.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace strelkatest {

struct Recording {
    std::string name;
    H264Stream stream;
    // What the live decoder published, by frame number.
    std::map<uint64_t, Published> live;
    // Entries in the index: the live decoder numbered pictures 1 to this.
    uint64_t lastIndexed = 0;
    // Frame numbers of the I-pictures.
    std::vector<uint64_t> keyFrames;
};

// Empty when the encoder is missing or the recording did not come out whole.
std::optional<Recording> recordStream(const H264StreamOptions& options,
                                       const std::string& name = "clip.h264");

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

} // namespace strelkatest
