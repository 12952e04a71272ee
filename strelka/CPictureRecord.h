#pragma once

// A decoded picture waiting for publication, and the queue that orders them.

#include "strelka/RtspLibTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

struct AVFrame;

struct CPictureRecord {
    CPictureRecord() = default;
    ~CPictureRecord();
    CPictureRecord(const CPictureRecord&) = delete;
    CPictureRecord& operator=(const CPictureRecord&) = delete;

    // Allocates BGRA pixels for width x height; false when memory is short.
    bool allocate(int pictureWidth, int pictureHeight);
    // The pixels as the frame callback hands them out: rows of width * 4 bytes, no gaps.
    std::unique_ptr<unsigned char[]> copyPixels() const;

    int width = 0;
    int height = 0;
    RtspLib::_eSCANNING_TYPE scanningType = RtspLib::SCAN_UNKNOWN;
    RtspLib::_eAVPictureType pictureType = RtspLib::PIC_NONE;
    // BGRA rows of `stride` bytes; the stride may exceed width * 4 for alignment. Null while the
    // picture is kept in the decoder's format.
    uint8_t* pixels = nullptr;
    int stride = 0;
    uint64_t frameNumber = 0;
    // A picture kept in the decoder's format (CPictureConverter::keep): a reference to the decoded
    // frame, owned, and the rows of it that make the picture (every row from the first, or every
    // second one for a field).
    AVFrame* source = nullptr;
    int firstRow = 0;
    int rowStep = 1;
};

// The two fields of one frame share its number; `field` keeps them apart and in the order
// they are shown (0 first, 1 second). Whole frames use field 0.
struct CPictureKey {
    uint64_t frameNumber = 0;
    int field = 0;

    bool operator<(const CPictureKey& other) const
    {
        return std::tie(frameNumber, field) < std::tie(other.frameNumber, other.field);
    }
};

using CPictureQueue = std::map<CPictureKey, std::unique_ptr<CPictureRecord>>;
