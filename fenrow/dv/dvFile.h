#pragma once

#include "fenrow/dv/dvMediaType.h"
#include "fenrow/dv/internal/alignedBuffer.h"
#include "framework/core/file.h"

#include <cstdint>

namespace vvideo {

// The common base of the .dv record file's writer and reader. The file has no header: it is a
// row of records of one size R, the frame size plus an 8-byte header rounded up to the sector
// size of the file's volume, so that every record moves straight between memory and disk.
// R is not stored: writer and reader derive it from the frame size and the volume.
//
// Record: frame size (32-bit), time per frame in 100 ns (low 32 bits), the frame, filler.
class dvFile : public vcore::file {
public:
    dvFile();
    ~dvFile() override;

    // The sector size of the open file's volume; 1 until a file is opened.
    uint32_t alignment() const { return _alignment; }
    uint32_t frameSize() const { return _frameSize; }
    // R for the current frame size and alignment.
    uint32_t bufferSize() const { return _bufferSize; }
    // One record's room, owned by the file and aligned for unbuffered transfers; null until a
    // frame size is set.
    unsigned char* data() const { return _data.data(); }
    // DV video of the frame size, with the file's time per frame once a reader has seen it.
    dvMediaType& mediaType() { return _mediaType; }

    // n rounded up to a multiple of the alignment; 0 when that does not fit in 32 bits.
    uint32_t alignSize(uint64_t n) const;
    // The buffer is made anew for the record size of n, and the media type for frames of n
    // bytes; false (no buffer) when there is no memory or the record would not fit in 32 bits.
    virtual bool setFrameSize(uint32_t n);
    // The alignment becomes the sector size of the volume holding `name`; unchanged when that
    // cannot be learnt.
    void _updateAlignment(const char16_t* name);

protected:
    uint32_t _alignment = 1;
    uint32_t _frameSize = 0;
    uint32_t _bufferSize = 0;
    internal::alignedBuffer _data;
    dvMediaType _mediaType;
};

} // namespace vvideo
