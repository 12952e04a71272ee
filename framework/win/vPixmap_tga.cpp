// TGA files: true-colour pictures of 24 bits a pixel or more, plain or run-length, are read; plain
// 32-bit pictures with the top row first are written. Little-endian, an 18-byte header:
//   0 image-ID length, 1 colour-map type, 2 image type (2 plain, 10 run-length true-colour),
//   3-7 colour-map description, 8-11 origin, 12 width, 14 height, 16 bits per pixel,
//   17 descriptor (bit 5: the first stored row is the top row).
// A pixel takes depth / 8 bytes, stored blue, green, red and, at a depth of 32, alpha; at any
// other depth the bytes after the first three are passed over and alpha is 255.

#include "framework/win/vPixmap.h"

#include "framework/core/file.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace vwin {

namespace {

constexpr uint32_t kHeaderSize = 18;
constexpr uint8_t kPlain = 2;
constexpr uint8_t kRunLength = 10;
constexpr uint8_t kTopRowFirst = 0x20;
// What this reader writes: top row first, 8 bits of alpha.
constexpr uint8_t kWrittenDescriptor = 0x28;

constexpr int kDepthWithAlpha = 32;

uint32_t pixelOf(const uint8_t* p, bool withAlpha)
{
    const uint32_t alpha = withAlpha ? p[3] : 0xFF;
    return (alpha << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// Reads up to n bytes; how many came.
size_t readSome(vcore::file& f, uint8_t* out, size_t n)
{
    size_t got = 0;
    while (got < n) {
        uint32_t done = 0;
        if (!f.read(out + got, static_cast<uint32_t>(n - got), &done) || done == 0)
            break;
        got += done;
    }
    return got;
}

// Decodes run-length packets into `row` until it holds `width` pixels or the data ends. A
// packet running past the end of the row is cut there: what is left of it is skipped.
void decodeRow(const std::vector<uint8_t>& data, size_t& at, uint32_t* row, int width, int bytes, bool withAlpha)
{
    int x = 0;
    while (x < width && at < data.size()) {
        const uint8_t head = data[at++];
        const int count = (head & 0x7F) + 1;
        if (head & 0x80) {
            if (data.size() - at < static_cast<size_t>(bytes)) {
                at = data.size();
                return;
            }
            const uint32_t pixel = pixelOf(&data[at], withAlpha);
            at += bytes;
            const int n = std::min(count, width - x);
            std::fill(row + x, row + x + n, pixel);
            x += n;
            continue;
        }
        for (int k = 0; k < count; ++k) {
            if (data.size() - at < static_cast<size_t>(bytes)) {
                at = data.size();
                return;
            }
            if (x < width)
                row[x++] = pixelOf(&data[at], withAlpha);
            at += bytes;
        }
    }
}

} // namespace

bool vPixmap::load_tga(const char16_t* path)
{
    if (!path)
        return false;
    vcore::file f(path, vcore::file::openExisting);
    f.access() = GENERIC_READ;
    if (!f.open(path))
        return false;
    // From the very start: a header may begin with what a text file takes for a byte-order mark.
    uint8_t header[kHeaderSize];
    if (!f.seek(0) || readSome(f, header, kHeaderSize) != kHeaderSize)
        return false;
    const uint8_t type = header[2];
    const int width = header[12] | (header[13] << 8);
    const int height = header[14] | (header[15] << 8);
    const int depth = header[16];
    // True-colour pictures with pixels only; below 24 bits a pixel holds no three colour bytes.
    if ((type != kPlain && type != kRunLength) || depth < 24 || width == 0 || height == 0)
        return false;
    const int bytes = depth / 8;
    const bool withAlpha = depth == kDepthWithAlpha;
    if (!f.seek(kHeaderSize + header[0]))
        return false;
    // The bitmap's limits on the size hold here.
    if (!create(width, height, 32))
        return false;
    // Rows a short file leaves out stay empty rather than showing an older picture.
    fill(0);
    const bool topFirst = (header[17] & kTopRowFirst) != 0;
    auto rowAt = [&](int i) { return scanLine(topFirst ? height - 1 - i : i); };

    if (type == kPlain) {
        std::vector<uint8_t> stored(static_cast<size_t>(width) * bytes);
        for (int i = 0; i < height; ++i) {
            const size_t got = readSome(f, stored.data(), stored.size());
            uint32_t* row = rowAt(i);
            const size_t whole = got / bytes;
            for (size_t k = 0; k < whole; ++k)
                row[k] = pixelOf(&stored[k * bytes], withAlpha);
            if (got < stored.size())
                break;
        }
        return true;
    }

    // The rest of the file in one piece, but never more than the longest encoding of this
    // picture could take (a header byte and a pixel for every pixel).
    const uint64_t rest = f.len() > f.pos() ? f.len() - f.pos() : 0;
    const uint64_t longest = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * (bytes + 1);
    std::vector<uint8_t> data;
    try {
        data.resize(static_cast<size_t>(std::min(rest, longest)));
    } catch (const std::bad_alloc&) {
        return true;
    }
    data.resize(readSome(f, data.data(), data.size()));
    size_t at = 0;
    for (int i = 0; i < height && at < data.size(); ++i)
        decodeRow(data, at, rowAt(i), width, bytes, withAlpha);
    return true;
}

bool vPixmap::save_tga(const char16_t* path) const
{
    if (!path)
        return false;
    vcore::file f;
    if (!f.create(path))
        return false;
    const int width = pixelWidth();
    const int height = pixelHeight();
    uint8_t header[kHeaderSize] = {};
    header[2] = kPlain;
    header[12] = static_cast<uint8_t>(width & 0xFF);
    header[13] = static_cast<uint8_t>((width >> 8) & 0xFF);
    header[14] = static_cast<uint8_t>(height & 0xFF);
    header[15] = static_cast<uint8_t>((height >> 8) & 0xFF);
    header[16] = 32;
    header[17] = kWrittenDescriptor;
    uint32_t done = 0;
    if (!f.write(header, kHeaderSize, &done) || done != kHeaderSize)
        return false;
    // Top row first, as held in memory: premultiplied pixels are written premultiplied.
    for (int r = height - 1; r >= 0; --r)
        f.write(scanLine(r), static_cast<uint32_t>(width) * 4, &done);
    return true;
}

} // namespace vwin
