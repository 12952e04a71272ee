// PNG, JPEG and GIF decoding through QtGui's image readers.

#include "platform/backend/images.h"

#include "platform/sys/debugLog.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

namespace platform::backend {

std::optional<Image> decodeImage(const uint8_t* data, size_t size, ImageFormat format, int maxSide, int64_t maxPixels)
{
    // The upper bound keeps the cast of the size to int below from overflowing; null or empty data
    // never reaches Qt.
    if (!data || size == 0 || size > static_cast<size_t>(INT32_MAX))
        return std::nullopt;
    // The bytes stay the caller's; the buffer only reads them.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    const char* name = format == ImageFormat::Png ? "png" : format == ImageFormat::Jpeg ? "jpeg" : "gif";
    QImageReader reader(&buffer, name);
    reader.setDecideFormatFromContent(false);
    const QSize declared = reader.size();
    // One factor is widened to 64 bits before multiplying: 65536 x 65536 is 4294967296, which an
    // int cannot hold. An unreadable header gives an invalid size and is refused here too.
    if (!declared.isValid() || declared.width() <= 0 || declared.height() <= 0 || declared.width() > maxSide ||
        declared.height() > maxSide || int64_t{declared.width()} * declared.height() > maxPixels) {
        debugLog("gdi", "%s picture refused: size %dx%d", name, declared.width(), declared.height());
        return std::nullopt;
    }
    QImage image;
    // The limits were checked against the declared size only, so a picture that decodes to any
    // other size is refused.
    if (!reader.read(&image) || image.isNull() || image.size() != declared) {
        debugLog("gdi", "%s picture does not decode: %s", name, qPrintable(reader.errorString()));
        return std::nullopt;
    }
    Image out;
    // Asked before the conversion below, since ARGB32 has an alpha channel whatever the file had.
    out.alpha = image.hasAlphaChannel();
    image = image.convertToFormat(QImage::Format_ARGB32);
    out.width = image.width();
    out.height = image.height();
    out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    // Rows are packed without gaps: in a picture 3 pixels wide, row 2 starts at index 6.
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        std::copy(row, row + out.width, out.pixels.begin() + static_cast<ptrdiff_t>(y) * out.width);
    }
    return out;
}

} // namespace platform::backend
