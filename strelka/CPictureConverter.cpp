#include "strelka/CPictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <new>

namespace {

RtspLib::_eAVPictureType pictureTypeOf(const AVFrame* frame)
{
    const int type = frame->pict_type;
    return type >= RtspLib::PIC_I && type <= RtspLib::PIC_BI
               ? static_cast<RtspLib::_eAVPictureType>(type)
               : RtspLib::PIC_NONE;
}

// Scales `rows` source rows, starting at row `firstRow` and taking every `rowStep`-th row,
// into `target`. A field is rows 0, 2, 4... or 1, 3, 5... of the frame; for 4:2:0 its chroma
// rows alternate the same way, and an interlaced frame's height is a multiple of 4.
bool scale(const AVFrame* frame, int firstRow, int rowStep, int rows, CPictureRecord& target)
{
    SwsContext* scaler =
        sws_getContext(frame->width, rows, static_cast<AVPixelFormat>(frame->format),
                       target.width, target.height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr,
                       nullptr, nullptr);
    if (!scaler)
        return false;
    const uint8_t* source[AV_NUM_DATA_POINTERS] = {};
    int sourceStride[AV_NUM_DATA_POINTERS] = {};
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->data[plane]; ++plane) {
        source[plane] = frame->data[plane] + firstRow * frame->linesize[plane];
        sourceStride[plane] = frame->linesize[plane] * rowStep;
    }
    uint8_t* destination[4] = {target.pixels, nullptr, nullptr, nullptr};
    int destinationStride[4] = {target.stride, 0, 0, 0};
    const int done =
        sws_scale(scaler, source, sourceStride, 0, rows, destination, destinationStride);
    sws_freeContext(scaler);
    return done > 0;
}

} // namespace

CPictureConverter::Result
CPictureConverter::convert(const AVFrame* frame, bool splitFields, uint64_t frameNumber,
                           std::vector<std::unique_ptr<CPictureRecord>>& pictures)
{
    const RtspLib::_eAVPictureType pictureType = pictureTypeOf(frame);

    if (splitFields && frame->interlaced_frame) {
        std::unique_ptr<CPictureRecord> fields[2];
        for (int field = 0; field < 2; ++field) {
            fields[field].reset(new (std::nothrow) CPictureRecord);
            if (!fields[field] || !fields[field]->allocate(frame->width / 2, frame->height / 2))
                return Result::FieldAllocationFailed;
            fields[field]->scanningType =
                field == 0 ? RtspLib::SCAN_FIELD_TOP : RtspLib::SCAN_FIELD_BOTTOM;
            fields[field]->pictureType = pictureType;
            fields[field]->frameNumber = frameNumber;
            if (!scale(frame, field, 2, frame->height / 2, *fields[field]))
                return Result::ScalerFailed;
        }
        const int first = frame->top_field_first ? 0 : 1;
        pictures.push_back(std::move(fields[first]));
        pictures.push_back(std::move(fields[1 - first]));
        return Result::Ok;
    }

    std::unique_ptr<CPictureRecord> picture(new (std::nothrow) CPictureRecord);
    if (!picture || !picture->allocate(frame->width, frame->height))
        return Result::PictureAllocationFailed;
    picture->scanningType =
        frame->interlaced_frame ? RtspLib::SCAN_INTERLACED : RtspLib::SCAN_PROGRESSIVE;
    picture->pictureType = pictureType;
    picture->frameNumber = frameNumber;
    if (!scale(frame, 0, 1, frame->height, *picture))
        return Result::ScalerFailed;
    pictures.push_back(std::move(picture));
    return Result::Ok;
}
