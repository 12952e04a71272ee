#include "fenrow/dv/dvAVIFile.h"

#include "fenrow/dv/FileIOAVI.h"
#include "fenrow/dv/internal/aviFailure.h"
#include "fenrow/dv/internal/dvFrameSizes.h"
#include "framework/core/str.h"

#include <cstdio>
#include <optional>
#include <string>

namespace vvideo {

namespace {

constexpr uint32_t kPalFrameSize = 144000;
// A DV frame begins with its header block: the block's 3-byte id, then the header pack.
constexpr uint32_t kHeaderBytes = 4;

// The system a DV frame's header block gives (true: 625/50), when the frame begins with one:
// section type 0 (header) of sequence 0, block 0, and the pack's reserved bits set.
std::optional<bool> headerSystem(const unsigned char* head)
{
    const bool header = (head[0] & 0xE0) == 0 && (head[1] & 0xF0) == 0 && head[2] == 0 && (head[3] & 0x3F) == 0x3F;
    if (!header)
        return std::nullopt;
    return (head[3] & 0x80) != 0;
}

bool isFiftyFieldSize(uint32_t size)
{
    return size == 144000 || size == 288000;
}

} // namespace

dvAVIFile::dvAVIFile() : _impl(std::make_unique<FileIOAVI>()) {}

dvAVIFile::~dvAVIFile() = default;

bool dvAVIFile::create(const char16_t* name, uint32_t frameSize)
{
    vcore::str ansi(name);
    const bool pal = frameSize == kPalFrameSize;
    // The size 0x20000 means nothing to DV, whose frame size follows from the standard.
    return _impl->create(name ? ansi.getStr() : nullptr, 0, true, pal ? 3 : 2, 420, 720, pal ? 576 : 480, 1,
                         0x20000);
}

bool dvAVIFile::open(const char16_t* name)
{
    vcore::str ansi(name);
    if (!_impl->open(name ? ansi.getStr() : nullptr, true))
        return false;
    const std::optional<std::string> refusal = _refusal(ansi.getStr());
    if (!refusal)
        return true;
    internal::reportAviFailure(refusal->c_str());
    _impl->close();
    return false;
}

// Every buffer of a replay is sized from the frame size, which the frames' own chunks give: one a
// DV stream cannot have is damage, never a reason to ask for the memory. The writer's suggested
// buffer size only bounded what was read; one beyond any video frame is damage too.
std::optional<std::string> dvAVIFile::_refusal(const char* name)
{
    char text[320];
    const uint32_t suggested = _impl->suggestedBufferSize();
    if (suggested > FileIOAVI::mostFrameBytes) {
        std::snprintf(text, sizeof text,
                      "the frames of \"%.200s\" ask for buffers of %u bytes, more than any video frame", name,
                      static_cast<unsigned>(suggested));
        return std::string(text);
    }
    // The largest frame; without a frame, what the file suggests.
    const uint32_t size = _impl->dataFrameSize();
    if (!internal::isDVFrameSize(size)) {
        std::snprintf(text, sizeof text, "the frames of \"%.200s\" are %u bytes, which is no DV frame size", name,
                      static_cast<unsigned>(size));
        return std::string(text);
    }
    if (_impl->frames() == 0)
        return std::nullopt;
    const uint32_t first = _impl->frameSize(0);
    if (first != size) {
        std::snprintf(text, sizeof text, "the frames of \"%.200s\" are %u bytes, and one of them %u bytes", name,
                      static_cast<unsigned>(first), static_cast<unsigned>(size));
        return std::string(text);
    }
    // A DV frame's header block tells its system; one that says the other system than its
    // chunk's size is no frame of that size. Frames without a recognisable header are left to
    // the decoder.
    unsigned char head[kHeaderBytes];
    if (!_impl->readFrameHead(0, head, sizeof head)) {
        std::snprintf(text, sizeof text, "the first frame of \"%.200s\" cannot be read", name);
        return std::string(text);
    }
    const std::optional<bool> fiftyFields = headerSystem(head);
    if (fiftyFields && *fiftyFields != isFiftyFieldSize(size)) {
        std::snprintf(text, sizeof text, "the frames of \"%.200s\" are %u bytes, and their DV header says %s", name,
                      static_cast<unsigned>(size), *fiftyFields ? "625/50" : "525/60");
        return std::string(text);
    }
    return std::nullopt;
}

void dvAVIFile::close()
{
    _impl->close();
}

bool dvAVIFile::writeFrame(char* buffer, uint32_t dataSize, uint32_t bufferSize)
{
    return _impl->writeFrame(buffer, bufferSize, dataSize);
}

bool dvAVIFile::readFrame(char* buffer, uint32_t, uint32_t bufferSize)
{
    uint32_t dataSize = 0;
    return _impl->readFrame(buffer, bufferSize, &dataSize);
}

void dvAVIFile::seekFrame(uint32_t n)
{
    _impl->seekFrame(n);
}

uint32_t dvAVIFile::frames() const
{
    return _impl->frames();
}

uint32_t dvAVIFile::frame() const
{
    return _impl->frame();
}

uint32_t dvAVIFile::getDataFrameSize() const
{
    return _impl->dataFrameSize();
}

uint32_t dvAVIFile::getAVIFrameSize() const
{
    return _impl->aviFrameSize();
}

uint32_t dvAVIFile::getSectorSize() const
{
    return _impl->sectorSize();
}

uint32_t dvAVIFile::getDataRate() const
{
    return _impl->dataRate();
}

uint32_t dvAVIFile::getDataOffset() const
{
    return _impl->dataOffset();
}

bool dvAVIFile::opened() const
{
    return _impl->opened();
}

} // namespace vvideo
