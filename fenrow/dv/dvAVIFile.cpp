#include "fenrow/dv/dvAVIFile.h"

#include "fenrow/dv/FileIOAVI.h"
#include "framework/core/str.h"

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
    return _impl->open(name ? ansi.getStr() : nullptr, true);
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
