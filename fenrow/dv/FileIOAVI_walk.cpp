// Reading what no index lists: the movi lists chunk by chunk. The writer always leaves a
// sequence of whole chunks behind it (frames, JUNK filler, standard indexes, the legacy index
// and the starts of further RIFFs), so a file being recorded, or cut short by a crash, gives
// every frame up to its last whole one.
#include "fenrow/dv/FileIOAVI.h"

#include "fenrow/dv/internal/chunkIds.h"
#include "fenrow/dv/internal/littleEndian.h"

#include <algorithm>

namespace vvideo {

using internal::fourcc;
using internal::getLE32;
using internal::isChunkId;

// The id an index gave the frames, or else "nndc" or "nndb" with nn the video stream's number.
bool FileIOAVI::_isVideoChunk(uint32_t fcc) const
{
    if (_frameChunkId != 0)
        return fcc == _frameChunkId;
    if (_videoStream < 0 || _videoStream > 99)
        return false;
    const uint32_t tens = static_cast<uint32_t>('0' + _videoStream / 10);
    const uint32_t units = static_cast<uint32_t>('0' + _videoStream % 10);
    const uint32_t kind = fcc >> 16;
    return (fcc & 0xFFFF) == (tens | units << 8) && (kind == ('d' | 'c' << 8) || kind == ('d' | 'b' << 8));
}

// From `from` to the first thing that is no whole chunk: the headers of further RIFFs and of
// movi (and 'rec ') lists are stepped into whatever sizes they claim (an unfinished file has
// not written them), every other chunk is skipped by its size, and each video chunk that fits
// the file and the stream's buffer is a frame. One chunk header is read per step, and at most
// mostFrames frames are taken.
void FileIOAVI::_walkMovi(uint64_t from)
{
    for (uint64_t at = from; at + 8 <= _fileSize && _table.size() < mostFrames;) {
        unsigned char head[12] = {};
        const uint32_t headBytes = static_cast<uint32_t>(std::min<uint64_t>(12, _fileSize - at));
        if (!_readAt(at, head, headBytes))
            return;
        const uint32_t fcc = getLE32(head);
        const uint32_t size = getLE32(head + 4);
        const uint32_t type = headBytes == 12 ? getLE32(head + 8) : 0;
        const bool list = fcc == fourcc("LIST") && (type == fourcc("movi") || type == fourcc("rec "));
        if (list || (fcc == fourcc("RIFF") && type == fourcc("AVIX"))) {
            at += 12;
            continue;
        }
        if (!isChunkId(fcc) || size > _fileSize - at - 8)
            return;
        if (_isVideoChunk(fcc)) {
            if (!_frameFits(at + 8, size))
                return;
            _table.push_back({at + 8, size});
        }
        // Chunks are padded to an even size.
        at += 8 + static_cast<uint64_t>(size) + (size & 1);
    }
}

} // namespace vvideo
