#pragma once

// Turns a decoded frame into the BGRA pictures a publisher hands out: the whole frame, or with
// split fields the two fields of an interlaced frame, each scaled on its own to half width and
// half height, so each keeps the frame's aspect. A converter keeps its scaler for the next frame
// of the same size and format: one for whole frames and one for fields, made again only when the
// stream's size or format changes. One converter serves one thread at a time.

#include "strelka/CPictureRecord.h"

#include <cstdint>
#include <memory>
#include <vector>

struct AVFrame;
struct SwsContext;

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
    using Pictures = std::vector<std::unique_ptr<CPictureRecord>>;

    CPictureConverter() = default;
    ~CPictureConverter();
    CPictureConverter(const CPictureConverter&) = delete;
    CPictureConverter& operator=(const CPictureConverter&) = delete;

    // Appends one picture, or both fields with the first shown first, to `pictures`, converted
    // now. Each carries `frameNumber`, its scanning type and the frame's picture type.
    Result convert(const AVFrame* frame, bool splitFields, uint64_t frameNumber, Pictures& pictures);
    // The same pictures, each holding a reference to the decoded frame in the decoder's own
    // format instead of pixels (both fields share the frame's buffers): convertInto makes their
    // pixels when they are shown.
    Result keep(const AVFrame* frame, bool splitFields, uint64_t frameNumber, Pictures& pictures);
    // A kept picture's BGRA pixels into `pixels`: its height in rows of `stride` bytes (at least
    // its width * 4). False when the scaler refused it.
    bool convertInto(const CPictureRecord& kept, uint8_t* pixels, int stride);

private:
    // The pictures of the frame, described, without pixels.
    Result describe(const AVFrame* frame, bool splitFields, uint64_t frameNumber, Pictures& pictures);
    // The scaler from `rows` rows of the frame to width x height, made again only when the size
    // or the format changed.
    SwsContext* scalerFor(const AVFrame* frame, int rowStep, int rows, int width, int height);
    bool scale(const AVFrame* frame, int firstRow, int rowStep, int width, int height, uint8_t* target,
               int targetStride);

    SwsContext* _frameScaler = nullptr;
    SwsContext* _fieldScaler = nullptr;
};
