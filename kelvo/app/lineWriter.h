#pragma once

// A line of the client's logs or of its standard output, made straight in the bytes that go out
// and appended to a buffer that keeps its room. The relay writes several such lines for every
// line it passes on; making each in a wide string and taking its 8-bit form afterwards cost more
// than the relaying itself. The bytes are those that formatting the same line into a vcore::str
// ("%0*d", "%*d", "%*s", "%s") and taking its 8-bit form gives, or its characters for a log kept
// in UTF-16.

#include "framework/core/str.h"
#include "platform/sys/systemTime.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvo::app {

class lineWriter {
public:
    enum class encoding {
        // vcore::str's 8-bit form: U+0000 to U+00FF their own byte, every other character '?'.
        bytes,
        // UTF-16 in the machine's byte order, as a wide text lies in memory.
        utf16,
    };
    // The fraction of a second in a time stamp: "%03d" of the milliseconds, or "%02d" of the
    // hundredths (cut, not rounded).
    enum class fraction { milliseconds, hundredths };

    // Appends to the end of `out`, which must outlive the writer. `out` holds the line once the
    // writer is gone: meanwhile its end is room being written into.
    explicit lineWriter(std::string& out, encoding e = encoding::bytes);
    ~lineWriter() { _out.resize(_end); }
    lineWriter(const lineWriter&) = delete;
    lineWriter& operator=(const lineWriter&) = delete;

    // n characters, terminators among them included, as vcore::str::Append takes a string.
    lineWriter& text(const char16_t* t, size_t n);
    lineWriter& text(const vcore::str& t) { return text(t.getWCStr(), t.len()); }
    // "%s": up to the terminator; null is empty.
    lineWriter& text(const char16_t* t);
    // A literal of ASCII characters.
    template <size_t N>
    lineWriter& ascii(const char (&t)[N])
    {
        _put(t, N - 1);
        return *this;
    }
    lineWriter& blanks(size_t n);
    // "%0*d": zeros in front up to `width` characters, the minus sign first and counted.
    lineWriter& number(int64_t v, uint32_t width = 0);
    // "%*d": blanks in front up to `width` characters.
    lineWriter& blankNumber(int64_t v, uint32_t width);
    // "%*s": `t` up to its terminator, blanks in front up to `width` characters.
    lineWriter& padded(const char16_t* t, uint32_t width);
    // "%02d:%02d:%02d." and the fraction: the local time of day of a log line.
    lineWriter& timeOfDay(const SYSTEMTIME& t, fraction f);

    // The log files were written as C strings: an 8-bit line ends at its first NUL, whatever
    // followed it. A line in UTF-16 keeps every character.
    void endAtNul();

    // How many characters "%0*d" writes for `v`.
    static uint32_t numberWidth(int64_t v, uint32_t width);

private:
    // Room for n more characters at the end; the first of them.
    char* _grow(size_t n)
    {
        const size_t end = _end + (_encoding == encoding::utf16 ? 2 * n : n);
        if (end > _out.size())
            _makeRoom(end);
        char* p = &_out[_end];
        _end = end;
        return p;
    }
    void _makeRoom(size_t end);
    // Digits of `v` (no sign), right-aligned in `n` characters at `at`.
    void _digits(char* at, uint64_t v, uint32_t n);
    void _put(const char* bytes, size_t n);

    std::string& _out;
    encoding _encoding;
    size_t _start; // where the line begins in _out
    size_t _end;   // where it ends so far
};

} // namespace kelvo::app
