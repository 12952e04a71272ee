#pragma once

// Turns a decoded frame into the BGRA pictures a publisher hands out: the whole frame, or with
// split fields the two fields of an interlaced frame, each scaled on its own to half width and
// half height, so each keeps the frame's aspect.

#include "strelka/CPictureRecord.h"

#include <vector>

struct AVFrame;

class CPictureConverter {
public:
    enum class Result {
        Ok,
        // No memory for the picture: the caller stops decoding this chunk.
        PictureAllocationFailed,
        // No memory for a field: the frame is dropped.
        FieldAllocationFailed,
        // The scaler refused the frame's format or size: the frame is dropped.
        ScalerFailed,
    };

    // Appends one picture, or both fields with the first shown first, to `pictures`. Each
    // carries `frameNumber`, its scanning type and the frame's picture type.
    static Result convert(const AVFrame* frame, bool splitFields, uint64_t frameNumber,
                          std::vector<std::unique_ptr<CPictureRecord>>& pictures);
};
