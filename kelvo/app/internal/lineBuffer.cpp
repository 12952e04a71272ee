#include "kelvo/app/internal/lineBuffer.h"

namespace kelvo::app {

namespace {

constexpr uint8_t ETX = 0x03;
constexpr uint8_t LF = 0x0A;

} // namespace

lineBuffer::lineBuffer(rule r, uint32_t cap) : _rule(r), _cap(cap) {}

void lineBuffer::add(const uint8_t* bytes, uint32_t n)
{
    // The characters are gathered and appended a run at a time, not one by one.
    char16_t run[256];
    uint32_t k = 0;
    const auto flush = [&] {
        if (k)
            _text.append(run, k);
        k = 0;
    };
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        if (b == LF || (_rule == rule::protocol && b == ETX)) {
            if (_dropping) {
                _dropping = false;
            } else {
                run[k++] = u'\n';
                _tail = 0;
            }
        } else if (_rule == rule::protocol && b < 0x20) {
            continue;
        } else if (_dropping) {
            continue;
        } else if (_tail >= _cap) {
            // The line is over the limit: what came of it goes, and so does the rest of it.
            flush();
            _text.remove(static_cast<int>(_text.len() - _tail), static_cast<int>(_tail));
            _tail = 0;
            _dropping = true;
            ++_dropped;
            continue;
        } else if (b == 0) {
            // A run is appended up to its first NUL: a NUL goes on its own.
            flush();
            _text.appendChar(0);
            ++_tail;
            continue;
        } else {
            run[k++] = static_cast<char16_t>(b);
            ++_tail;
        }
        if (k == sizeof run / sizeof run[0])
            flush();
    }
    flush();
}

bool lineBuffer::takeLine(vcore::str& line)
{
    const int end = _text.findChar(u'\n');
    if (end < 0)
        return false;
    line.setWStr(_text.getWCStr(), static_cast<uint32_t>(end));
    _text.remove(0, end + 1);
    return true;
}

bool lineBuffer::takeRest(vcore::str& rest)
{
    rest.clear();
    if (_tail == 0)
        return false;
    const uint32_t start = _text.len() - _tail;
    rest.setWStr(_text.getWCStr() + start, _tail);
    _text.remove(static_cast<int>(start), static_cast<int>(_tail));
    _tail = 0;
    return true;
}

uint32_t lineBuffer::takeDropped()
{
    const uint32_t n = _dropped;
    _dropped = 0;
    return n;
}

void lineBuffer::clear()
{
    _text.clear();
    _tail = 0;
    _dropping = false;
}

} // namespace kelvo::app
