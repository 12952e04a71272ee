/*
 * Cuts a stream of bytes into lines, keeping the unfinished line and the dropping state between
 * calls, so a line may arrive spread over several reads.
 */
#include "brisco/cutterLineReader.h"

namespace {

constexpr uint8_t kSTX = 0x02;
constexpr uint8_t kETX = 0x03;
constexpr uint8_t kLF = 0x0A;

} // namespace

std::vector<vcore::str> cutterLineReader::add(const uint8_t* bytes, size_t n)
{
    std::vector<vcore::str> lines;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        if (b == kSTX) {
            _line.clear();
            _dropping = false;
        } else if (b == kETX || b == kLF) {
            // The end of an overlong line hands over nothing, as its start is already gone.
            if (!_dropping)
                lines.push_back(_line);
            _line.clear();
            _dropping = false;
        } else if (_dropping) {
            continue;
        } else if (_line.len() >= kMaxLine) {
            // Reached by the 4097th byte: 4096 characters followed by ETX still make a line.
            _line.clear();
            _dropping = true;
            ++_dropped;
        } else {
            _line.appendChar(static_cast<char16_t>(b));
        }
    }
    return lines;
}

uint32_t cutterLineReader::takeDropped()
{
    const uint32_t n = _dropped;
    _dropped = 0;
    return n;
}
