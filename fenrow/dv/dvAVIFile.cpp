#include "fenrow/dv/dvAVIFile.h"

#include "fenrow/dv/FileIOAVI.h"
#include "fenrow/dv/internal/aviFailure.h"
#include "fenrow/dv/internal/dvFrameSizes.h"
#include "framework/core/str.h"

#include <cstdio>

namespace vvideo {

namespace {

constexpr uint32_t kPalFrameSize = 144000;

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
    // Every buffer of a replay is sized from the frame size: one a DV stream cannot have is
    // damage, never a reason to ask for the memory.
    const uint32_t size = _impl->dataFrameSize();
    if (!internal::isDVFrameSize(size)) {
        char text[320];
        std::snprintf(text, sizeof text, "the frames of \"%.200s\" are %u bytes, which is no DV frame size",
                      ansi.getStr(), static_cast<unsigned>(size));
        internal::reportAviFailure(text);
        _impl->close();
        return false;
    }
    return true;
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
