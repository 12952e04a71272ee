/*
 * Sizes a record and its buffer from the frame size and the alignment; _updateAlignment alone
 * leaves the buffer as it was until setFrameSize runs again.
 */
#include "fenrow/dv/dvFile.h"

#include "fenrow/dv/internal/sectorSize.h"
#include "framework/core/str.h"

namespace vvideo {

dvFile::dvFile() = default;

dvFile::~dvFile() = default;

uint32_t dvFile::alignSize(uint64_t n) const
{
    const uint64_t rest = n % _alignment;
    // With an alignment of 512, n = 120008 leaves a rest of 200, so 312 is added to give 120320.
    const uint64_t aligned = rest ? n + (_alignment - rest) : n;
    return aligned > UINT32_MAX ? 0 : static_cast<uint32_t>(aligned);
}

bool dvFile::setFrameSize(uint32_t n)
{
    _frameSize = n;
    _bufferSize = alignSize(static_cast<uint64_t>(n) + 8);
    _mediaType.initVideoType(n, 0xFFFFFFFF);
    _data.release();
    if (_bufferSize == 0)
        return false;
    if (!_data.allocate(_bufferSize)) {
        _bufferSize = 0;
        return false;
    }
    return true;
}

void dvFile::_updateAlignment(const char16_t* name)
{
    vcore::str ansi(name);
    if (const std::optional<uint32_t> sector = internal::sectorSizeOf(ansi.getStr()))
        _alignment = *sector;
}

} // namespace vvideo
