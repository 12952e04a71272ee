/*
 * Owns the two forms a picture can take, BGRA pixels from libav's allocator and a reference to a
 * decoded frame, and releases each with the matching libav call.
 */
#include "strelka/CPictureRecord.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <new>

CPictureRecord::~CPictureRecord()
{
    av_freep(&pixels);
    av_frame_free(&source);
}

bool CPictureRecord::allocate(int pictureWidth, int pictureHeight)
{
    // Releasing first lets a record be allocated again; if that fails, pixels stays null while
    // width, height and stride keep their old values.
    av_freep(&pixels);
    uint8_t* planes[4] = {};
    int strides[4] = {};
    // Rows aligned for the scaler's vector code.
    if (av_image_alloc(planes, strides, pictureWidth, pictureHeight, AV_PIX_FMT_BGRA, 32) < 0)
        return false;
    pixels = planes[0];
    stride = strides[0];
    width = pictureWidth;
    height = pictureHeight;
    return true;
}

std::unique_ptr<unsigned char[]> CPictureRecord::copyPixels() const
{
    if (!pixels || width <= 0 || height <= 0)
        return nullptr;
    const size_t row = static_cast<size_t>(width) * 4;
    std::unique_ptr<unsigned char[]> copy(new (std::nothrow)
                                              unsigned char[row * static_cast<size_t>(height)]);
    if (!copy)
        return nullptr;
    // Copies row by row because the stride may exceed the row: width 961 needs 3844 bytes, but its
    // stride is 3872.
    for (int y = 0; y < height; ++y)
        std::memcpy(copy.get() + row * y, pixels + static_cast<size_t>(stride) * y, row);
    return copy;
}
