// The recording's index reader and the file player's stream under the fuzzer. An input is an
// .idx index and an .h264 stream (each behind its two-byte length), then a script of what a
// replay asks of the player: seeks, sequences, loops, speeds, single steps and publisher ticks.
// The publisher's clock is the tests' fake, ticked by the script.
#include "strelka/CFfmpegFile.h"
#include "strelka/CIndexFile.h"
#include "strelka/recordingFileName.h"
#include "strelka/tests/strelkaTestSupport.h"
#include "tests/support/fuzz/fuzzInput.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char* const kStream = "clip.h264";

std::atomic<uint64_t> delivered{0};

void onFrame(void*, unsigned char*, int, int, int, RtspLib::_eSCANNING_TYPE, RtspLib::_eAVPictureType, uint64_t)
{
    ++delivered;
}

void onStatus(void*, RtspLib::_eSTATUS_MSG, RtspLib::_uStatusVal*) {}

// The index as its reader gives it, entries far and near included.
void readIndex(const std::string& name, vtest::FuzzInput& in)
{
    strelkatest::LogCapture log;
    CIndexFile index(log.handler());
    if (index.openForReading(name) != 0)
        return;
    CIndexHeader header;
    index.readHeader(header);
    CIndexEntry entry;
    for (uint64_t frame : {uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{in.u32()}, ~uint64_t{0}})
        index.readEntry(frame, entry);
}

void play(vtest::FuzzInput& in, bool splitFields)
{
    strelkatest::LogCapture log;
    strelkatest::FakeClock clock;
    CFfmpegFile::Tuning tuning;
    // Room for a few groups of small pictures; the player keeps a group plus one in any case.
    tuning.readAheadBudget = size_t{8} << 20;
    CFfmpegFile player(log.handler(), splitFields, clock, tuning);
    player.setCallbacks(&onFrame, nullptr, &onStatus, nullptr);
    if (player.playFileOpen(kStream) != RtspLib::RET_OK)
        return;
    for (int steps = 0; steps < 16 && !in.empty(); ++steps) {
        switch (in.byte() % 10) {
        case 0: {
            const uint64_t frame = in.u16();
            player.playFileSeek(frame, in.byte() & 31);
            break;
        }
        case 1: {
            const uint64_t start = in.u16();
            const uint64_t stop = in.u16();
            player.playFilePlaySequence(start, stop, in.byte() & 1);
            break;
        }
        case 2: player.playFilePause(); break;
        case 3: player.playFileResume(); break;
        case 4: player.playFileSpeed(static_cast<int8_t>(in.byte()) / 8.0); break;
        case 5: player.playFileNextPicture(); break;
        case 6: player.playFilePreviousPicture(); break;
        case 7:
            for (int ticks = in.byte() % 8; ticks >= 0; --ticks)
                clock.tick();
            break;
        case 8:
            // Lets the read thread fill its queue, as the time between two ticks does.
            vtest::waitFor([&] { return player.queuedFrames() >= player.readAheadLimit(); },
                           std::chrono::milliseconds(20));
            break;
        default: clock.advance(in.byte()); break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vtest::FuzzInput in(data, size);
    const std::string index = recordingFileName::indexFileName(kStream);
    if (!vtest::writeFile(index, in.sized()) || !vtest::writeFile(kStream, in.sized()))
        std::abort();
    const uint8_t how = in.byte();
    readIndex(index, in);
    play(in, how & 1);
    return 0;
}
