#include "kelvo/app/internal/lineBuffer.h"

namespace kelvo::app {

namespace {

constexpr uint8_t ETX = 0x03;
constexpr uint8_t LF = 0x0A;

} // namespace

lineBuffer::lineBuffer(rule r, uint32_t cap) : _rule(r), _cap(cap) {}

void lineBuffer::add(const uint8_t* bytes, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        if (b == LF || (_rule == rule::protocol && b == ETX)) {
            _lineEnd();
            continue;
        }
        if (_rule == rule::protocol && b < 0x20)
            continue;
        if (_dropping)
            continue;
        if (_tail >= _cap) {
            // The line is over the limit: what came of it goes, and so does the rest of it.
            _text.remove(static_cast<int>(_text.len() - _tail), static_cast<int>(_tail));
            _tail = 0;
            _dropping = true;
            ++_dropped;
            continue;
        }
        _text.appendChar(static_cast<char16_t>(b));
        ++_tail;
    }
}

void lineBuffer::_lineEnd()
{
    if (_dropping) {
        _dropping = false;
        return;
    }
    _text.appendChar(u'\n');
    _tail = 0;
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
