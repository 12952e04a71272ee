/*
 * Builds typed reading and writing of characters, integers, reals, texts and lines on the virtual
 * read() and write() of a derived stream. The typed writers end in _writeAll, which demands a
 * complete write, while lines and texts are read one character at a time through
 * readChar(char16_t&), which asks unicode() for the width. The state kept here is the name, the
 * byte-order flag and the creation time; no data is held between calls.
 */
#include "framework/core/iobase.h"

#include <cstring>
#include <vector>

namespace vcore {

namespace {

constexpr uint32_t kCopyBlock = 65536;

template <typename T>
T swapped(T v)
{
    if constexpr (sizeof(T) == 2)
        return static_cast<T>(__builtin_bswap16(static_cast<uint16_t>(v)));
    else if constexpr (sizeof(T) == 4)
        return static_cast<T>(__builtin_bswap32(static_cast<uint32_t>(v)));
    else
        return static_cast<T>(__builtin_bswap64(static_cast<uint64_t>(v)));
}

} // namespace

iobase::iobase(const char16_t* name, bool bigEndian) : _name(name), _bigEndian(bigEndian) {}

iobase::~iobase() = default;

bool iobase::open(const char16_t* name)
{
    // Closing comes before the name changes, so a derived close() still sees the old name.
    close();
    if (name)
        _name = name;
    return true;
}

bool iobase::truncate()
{
    return false;
}

bool iobase::copyTo(iobase& target)
{
    std::vector<char> block(kCopyBlock);
    for (;;) {
        uint32_t got = 0;
        if (!read(block.data(), kCopyBlock, &got) || got == 0)
            return true;
        uint32_t written = 0;
        if (!target.write(block.data(), got, &written))
            return false;
    }
}

bool iobase::getCreationTime(daytime& out) const
{
    out = _created;
    return true;
}

bool iobase::_writeAll(const void* data, uint32_t n)
{
    uint32_t done = 0;
    return write(data, n, &done) && done == n;
}

bool iobase::readChar(char& c)
{
    uint32_t done = 0;
    return read(&c, 1, &done) && done == 1;
}

bool iobase::readChar(unsigned char& c)
{
    uint32_t done = 0;
    return read(&c, 1, &done) && done == 1;
}

bool iobase::writeChar(char c)
{
    return _writeAll(&c, 1);
}

bool iobase::readChar(char16_t& c)
{
    // Little-endian: a single byte lands in the low half.
    uint8_t bytes[2] = {0, 0};
    uint32_t done = 0;
    // In the 2-byte case a lone last byte 0x41 still gives 0x0041 and true, because the other half
    // was zeroed; in the 1-byte case bytes[1] stays 0, so 0xE9 becomes 0x00E9.
    const bool ok = read(bytes, unicode() ? 2 : 1, &done) && done >= 1;
    c = static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
    return ok;
}

bool iobase::readChar(short& c)
{
    char16_t w = 0;
    const bool ok = readChar(w);
    c = static_cast<short>(w);
    return ok;
}

template <typename T>
bool iobase::_readSwapped(T& v)
{
    T raw{};
    uint32_t done = 0;
    const bool ok = read(&raw, sizeof raw, &done) && done == sizeof raw;
    // With _bigEndian the stream bytes 00 00 01 02 load as 0x02010000 and swap to 258. v is
    // assigned after a failed read too, so callers must look at the result first.
    v = _bigEndian ? swapped(raw) : raw;
    return ok;
}

template <typename T>
bool iobase::_writeSwapped(T v)
{
    const T raw = _bigEndian ? swapped(v) : v;
    return _writeAll(&raw, sizeof raw);
}

bool iobase::readShort(short& v)
{
    return _readSwapped(v);
}

bool iobase::writeShort(short v)
{
    return _writeSwapped(v);
}

bool iobase::readLong(int32_t& v)
{
    return _readSwapped(v);
}

bool iobase::writeLong(int32_t v)
{
    return _writeSwapped(v);
}

bool iobase::readInt64(int64_t& v)
{
    return _readSwapped(v);
}

bool iobase::writeInt64(int64_t v)
{
    return _writeSwapped(v);
}

bool iobase::readDouble(double& v)
{
    uint32_t done = 0;
    return read(&v, sizeof v, &done) && done == sizeof v;
}

bool iobase::writeDouble(double v)
{
    return _writeAll(&v, sizeof v);
}

bool iobase::writeStr(const char* text, int32_t term)
{
    if (!text)
        return false;
    size_t n = std::strlen(text);
    if (term > 0) {
        for (size_t i = 0; i < n; ++i) {
            // The cast keeps bytes from 0x80 up positive, so they can match a term of 128 to 255.
            // With term 98 the text abc writes 2 bytes.
            if (static_cast<unsigned char>(text[i]) == term) {
                n = i + 1;
                break;
            }
        }
    } else if (term == 0) {
        ++n;
    }
    return _writeAll(text, static_cast<uint32_t>(n));
}

bool iobase::writeStr(const str& text, int32_t term)
{
    const uint32_t length = text.len();
    if (unicode()) {
        const char16_t* w = text.getWCStr();
        uint32_t n = term < 0 ? length : length + 1;
        if (term > 0) {
            // Starting from 0 makes a missing term write nothing; a hit at index 4 gives 5
            // characters, hence 10 bytes.
            n = 0;
            for (uint32_t i = 0; i < length; ++i) {
                if (w[i] == term) {
                    n = i + 1;
                    break;
                }
            }
        }
        return _writeAll(w, n * 2);
    }
    str copy(text); // the 8-bit form is built in the copy, the caller's text stays as it is
    const char* b = copy.getStr();
    uint32_t n = term < 0 ? length : length + 1;
    if (term > 0) {
        n = 0;
        for (uint32_t i = 0; i < length; ++i) {
            if (static_cast<unsigned char>(b[i]) == term) {
                n = i + 1;
                break;
            }
        }
    }
    return _writeAll(b, n);
}

bool iobase::readLine(str& line, char16_t term)
{
    line.clear();
    bool any = false;
    char16_t c = 0;
    while (readChar(c)) {
        any = true;
        // The test for term comes before the one for CR, so a term of CR still ends the line. An
        // empty line returns true with an empty text.
        if (c == term)
            return true;
        if (c != u'\r')
            line.appendChar(c);
    }
    return any;
}

bool iobase::readStr(str& text, char16_t term)
{
    text.clear();
    const uint64_t left = remain();
    text.allocBuffer(left < 256 ? 256 : static_cast<uint32_t>(left < 1024 ? left : 1024), true);
    if (left == 0)
        return false;
    bool any = false;
    // left counts bytes, so it is an upper bound for the characters, and it is fixed at the start:
    // data arriving meanwhile does not lengthen the loop.
    for (uint64_t i = 0; i < left; ++i) {
        char16_t c = 0;
        if (!readChar(c))
            return false;
        any = true;
        if (c == term)
            break;
        text.appendChar(c);
    }
    return any;
}

} // namespace vcore
