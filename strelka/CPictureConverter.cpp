/*
 * Builds picture records from a decoded frame in two steps: describe fills in size, rows and type,
 * then the pixels follow, either at once in convert or later in convertInto from the frame
 * reference that keep attached. Both routes scale through the same two cached swscale contexts.
 * convert and keep gather their pictures in a local list and hand them over only when each one
 * succeeded, so a failure result leaves the caller's list untouched.
 */
#include "strelka/CPictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <new>

namespace {

RtspLib::_eAVPictureType pictureTypeOf(const AVFrame* frame)
{
    // The cast keeps the number, so it relies on both enums numbering these types alike; a value
    // outside the range becomes PIC_NONE.
    const int type = frame->pict_type;
    return type >= RtspLib::PIC_I && type <= RtspLib::PIC_BI
               ? static_cast<RtspLib::_eAVPictureType>(type)
               : RtspLib::PIC_NONE;
}

// The source rows of a picture: every row, or for a field every second row.
int sourceRows(const AVFrame* frame, int rowStep)
{
    // The division rounds down: 1080 rows give 540 per field, and so do 1081.
    return rowStep == 2 ? frame->height / 2 : frame->height;
}

} // namespace

CPictureConverter::~CPictureConverter()
{
    sws_freeContext(_frameScaler);
    sws_freeContext(_fieldScaler);
}

SwsContext* CPictureConverter::scalerFor(const AVFrame* frame, int rowStep, int rows, int width, int height)
{
    // A reference, because sws_getCachedContext frees the old context when the parameters differ
    // and the member must then take the new pointer. Separate slots spare a rebuild when whole
    // frames and fields alternate.
    SwsContext*& scaler = rowStep == 2 ? _fieldScaler : _frameScaler;
    // The same context comes back while the size and the format stay; a refused one is null.
    scaler = sws_getCachedContext(scaler, frame->width, rows, static_cast<AVPixelFormat>(frame->format), width,
                                  height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    return scaler;
}

// Scales the rows of a picture, starting at row `firstRow` and taking every `rowStep`-th row, into
// `target`. A field is rows 0, 2, 4... or 1, 3, 5... of the frame; for 4:2:0 its chroma rows
// alternate the same way, and an interlaced frame's height is a multiple of 4.
bool CPictureConverter::scale(const AVFrame* frame, int firstRow, int rowStep, int width, int height,
                              uint8_t* target, int targetStride)
{
    const int rows = sourceRows(frame, rowStep);
    SwsContext* scaler = scalerFor(frame, rowStep, rows, width, height);
    if (!scaler)
        return false;
    const uint8_t* source[AV_NUM_DATA_POINTERS] = {};
    int sourceStride[AV_NUM_DATA_POINTERS] = {};
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->data[plane]; ++plane) {
        // With a linesize of 1920, the second field starts 1920 bytes in and steps 3840, so
        // swscale reads rows 1, 3, 5 without a copy.
        source[plane] = frame->data[plane] + firstRow * frame->linesize[plane];
        sourceStride[plane] = frame->linesize[plane] * rowStep;
    }
    uint8_t* destination[4] = {target, nullptr, nullptr, nullptr};
    int destinationStride[4] = {targetStride, 0, 0, 0};
    // sws_scale returns the number of rows written; zero or a negative error counts as failure.
    return sws_scale(scaler, source, sourceStride, 0, rows, destination, destinationStride) > 0;
}

CPictureConverter::Result CPictureConverter::describe(const AVFrame* frame, bool splitFields, uint64_t frameNumber,
                                                      Pictures& pictures)
{
    const RtspLib::_eAVPictureType pictureType = pictureTypeOf(frame);
    // A 1920x1080 interlaced frame becomes two 960x540 records. Without splitting it stays one
    // picture marked SCAN_INTERLACED.
    if (splitFields && frame->interlaced_frame) {
        std::unique_ptr<CPictureRecord> fields[2];
        for (int field = 0; field < 2; ++field) {
            fields[field].reset(new (std::nothrow) CPictureRecord);
            if (!fields[field])
                return Result::FieldAllocationFailed;
            fields[field]->width = frame->width / 2;
            fields[field]->height = frame->height / 2;
            fields[field]->firstRow = field;
            fields[field]->rowStep = 2;
            fields[field]->scanningType = field == 0 ? RtspLib::SCAN_FIELD_TOP : RtspLib::SCAN_FIELD_BOTTOM;
            fields[field]->pictureType = pictureType;
            fields[field]->frameNumber = frameNumber;
        }
        // List position gives the display order while firstRow gives the rows, so a bottom-first
        // frame lists the record with firstRow 1 ahead of the one with 0.
        const int first = frame->top_field_first ? 0 : 1;
        pictures.push_back(std::move(fields[first]));
        pictures.push_back(std::move(fields[1 - first]));
        return Result::Ok;
    }
    std::unique_ptr<CPictureRecord> picture(new (std::nothrow) CPictureRecord);
    if (!picture)
        return Result::PictureAllocationFailed;
    picture->width = frame->width;
    picture->height = frame->height;
    picture->scanningType = frame->interlaced_frame ? RtspLib::SCAN_INTERLACED : RtspLib::SCAN_PROGRESSIVE;
    picture->pictureType = pictureType;
    picture->frameNumber = frameNumber;
    pictures.push_back(std::move(picture));
    return Result::Ok;
}

CPictureConverter::Result CPictureConverter::convert(const AVFrame* frame, bool splitFields, uint64_t frameNumber,
                                                     Pictures& pictures)
{
    Pictures made;
    const Result described = describe(frame, splitFields, frameNumber, made);
    if (described != Result::Ok)
        return described;
    // describe makes two records only for split fields, so the count decides which allocation
    // failure is reported.
    const bool fields = made.size() == 2;
    for (auto& picture : made) {
        if (!picture->allocate(picture->width, picture->height))
            return fields ? Result::FieldAllocationFailed : Result::PictureAllocationFailed;
        if (!scale(frame, picture->firstRow, picture->rowStep, picture->width, picture->height, picture->pixels,
                   picture->stride))
            return Result::ScalerFailed;
    }
    for (auto& picture : made)
        pictures.push_back(std::move(picture));
    return Result::Ok;
}

// Checks the scaler with the first record alone, since both fields share row step and size. Each
// record then gets its own AVFrame reference, which its destructor releases.
CPictureConverter::Result CPictureConverter::keep(const AVFrame* frame, bool splitFields, uint64_t frameNumber,
                                                  Pictures& pictures)
{
    Pictures made;
    const Result described = describe(frame, splitFields, frameNumber, made);
    if (described != Result::Ok)
        return described;
    const bool fields = made.size() == 2;
    // A frame the scaler refuses is dropped now, as a converted one would be.
    if (!scalerFor(frame, made[0]->rowStep, sourceRows(frame, made[0]->rowStep), made[0]->width, made[0]->height))
        return Result::ScalerFailed;
    for (auto& picture : made) {
        picture->source = av_frame_clone(frame);
        if (!picture->source)
            return fields ? Result::FieldAllocationFailed : Result::PictureAllocationFailed;
    }
    for (auto& picture : made)
        pictures.push_back(std::move(picture));
    return Result::Ok;
}

// Refuses a record without a source, such as one made by convert. The scaler is looked up again
// from the kept frame, so a picture still converts after frames of another size or format have
// passed through.
bool CPictureConverter::convertInto(const CPictureRecord& kept, uint8_t* pixels, int stride)
{
    if (!kept.source || !pixels)
        return false;
    return scale(kept.source, kept.firstRow, kept.rowStep, kept.width, kept.height, pixels, stride);
}
