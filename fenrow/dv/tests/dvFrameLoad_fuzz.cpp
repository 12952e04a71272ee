// The DV library's .dv and AVI readers under the fuzzer: an input is a record file, opened by its
// reader and replayed through the frame loader as a replay does, forwards and back over a range.
//
// A DV frame is 120,000 bytes or more, so the file is written from a short form: the input's
// first bytes choose the kind of file and the range, the rest is the file with runs of zeros
// folded. In the rest, 0xFF 0xFF is one 0xFF byte, and 0xFF followed by three bytes n (little-
// endian, the first not 0xFF) is n zero bytes; a file grows to 640,000 bytes at most, room for
// four frames of either system with an AVI file's headers and index. The readers step through a
// damaged file chunk by chunk, so a larger one costs time, not coverage.
#include "fenrow/dv/dvAVIFile.h"
#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/dvFrameLoad.h"
#include "fenrow/dv/dvMediaType.h"
#include "fenrow/dv/dvPlayFile.h"
#include "fenrow/dv/internal/alignedBuffer.h"
#include "tests/support/fakeVolumeFacts.h"
#include "tests/support/fuzz/fuzzInput.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kLargestFile = 640'000;

std::string unfold(const std::string& folded)
{
    std::string file;
    for (size_t i = 0; i < folded.size() && file.size() < kLargestFile; ++i) {
        const unsigned char c = static_cast<unsigned char>(folded[i]);
        if (c != 0xFF || i + 1 >= folded.size()) {
            file.push_back(static_cast<char>(c));
            continue;
        }
        if (static_cast<unsigned char>(folded[i + 1]) == 0xFF) {
            file.push_back(static_cast<char>(0xFF));
            ++i;
            continue;
        }
        size_t n = 0;
        for (int k = 0; k < 3 && i + 1 < folded.size(); ++k)
            n |= size_t{static_cast<unsigned char>(folded[++i])} << (8 * k);
        file.append(std::min(n, kLargestFile - file.size()), '\0');
    }
    return file;
}

// Every frame the reader offers, and some it does not.
void readAvi(const char16_t* name)
{
    vvideo::dvAVIFile avi;
    if (!avi.open(name))
        return;
    vvideo::internal::alignedBuffer buffer(avi.getAVIFrameSize());
    const uint32_t frames = avi.frames();
    for (uint32_t k : {0u, 1u, 2u, frames / 2, frames - 1, frames, frames + 1}) {
        avi.seekFrame(k);
        avi.readFrame(reinterpret_cast<char*>(buffer.data()), 0, static_cast<uint32_t>(buffer.size()));
    }
    (void)avi.getDataRate();
    (void)avi.getDataOffset();
}

void readDv(const char16_t* name)
{
    vvideo::dvPlayFile dv;
    if (!dv.open(name, 0))
        return;
    dv.refresh();
    const int64_t frames = dv.frameCount();
    for (int64_t k : {int64_t{0}, int64_t{1}, frames / 2, frames - 1, frames, int64_t{-1}}) {
        if (dv.seekFrame(k))
            dv.readFrame();
        (void)dv.loopedFrame(k + frames);
        (void)dv.shortedFrame(k);
    }
}

// A replay of the range: the frames in order, then back, each asked for as the playback pump
// asks, until the loader has it or has given the file up. A frame the file cannot give is asked
// for a short while only.
void replay(const char16_t* name, uint64_t from, uint64_t to, uint32_t count)
{
    vvideo::dvFrameLoad loader;
    if (!loader.init(name, from, to, count))
        return;
    vvideo::dvMediaType type;
    loader.getType(type);
    vvideo::dvFrame frame(type.frameSize() ? type.frameSize() : 144000);
    const uint64_t in = loader.inPoint();
    const uint64_t out = std::min(loader.outPoint(), in + 3);
    const auto take = [&](uint64_t n) {
        vtest::waitFor([&] { return loader.get(&frame, n) || !loader.hasFile(name); }, std::chrono::milliseconds(100));
    };
    for (uint64_t n = in; n <= out; ++n)
        take(n);
    for (uint64_t n = out + 1; n-- > in;)
        take(n);
    loader.done();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The sectors of a common disk, whatever the folder lies on.
    static vtest::FakeVolumeFacts volume{512};
    vtest::FuzzInput in(data, size);
    const uint8_t kind = in.byte();
    const uint64_t from = in.byte();
    const uint64_t to = from + in.byte();
    const uint32_t count = 1 + in.byte() % 8;
    const bool avi = kind & 1;
    const char16_t* name = avi ? u"take.avi" : u"take.dv";
    if (!vtest::writeFile(avi ? "take.avi" : "take.dv", unfold(in.rest())))
        std::abort();
    if (avi)
        readAvi(name);
    else
        readDv(name);
    replay(name, from, to, count);
    return 0;
}
