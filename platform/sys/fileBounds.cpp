#include "platform/sys/fileBounds.h"

#include "platform/sys/internal/fileSystem.h"
#include "platform/sys/osText.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Measures the lines of a file as its bytes come, in pieces of any size.
class LineMeter {
public:
    explicit LineMeter(const FileBounds& bounds) : _bounds(bounds) {}

    // False once the bytes so far break a bound; fit() says which.
    bool add(const unsigned char* data, size_t size)
    {
        for (size_t i = 0; i < size && _fit == FileFit::Within; ++i, ++_offset) {
            const unsigned char b = data[i];
            if (_offset == 1 && _first == 0xFF && b == 0xFE) {
                // The byte-order mark of UTF-16: from here on a character is two bytes.
                _wide = true;
                _line = 0;
                continue;
            }
            if (_offset == 0)
                _first = b;
            if (!_wide) {
                character(b == '\n');
            } else if (_low < 0) {
                _low = b;
            } else {
                character(_low == '\n' && b == 0);
                _low = -1;
            }
        }
        return _fit == FileFit::Within;
    }

    // The last line, ended or not, is counted.
    FileFit finish()
    {
        if (_fit == FileFit::Within && _low >= 0) {
            // A lone last byte of a UTF-16 file is a character of its own.
            character(false);
            _low = -1;
        }
        if (_fit == FileFit::Within && _line > 0 && ++_lines > _bounds.lines)
            _fit = FileFit::MoreLines;
        _line = 0;
        return _fit;
    }

    FileFit fit() const { return _fit; }

private:
    void character(bool feed)
    {
        if (feed) {
            _line = 0;
            if (++_lines > _bounds.lines)
                _fit = FileFit::MoreLines;
        } else if (++_line > _bounds.lineLength) {
            _fit = FileFit::LongerLine;
        }
    }

    const FileBounds& _bounds;
    uint64_t _offset = 0;
    unsigned char _first = 0;
    bool _wide = false;
    // The low byte of a UTF-16 character whose high byte has not come yet.
    int _low = -1;
    uint64_t _line = 0;
    uint64_t _lines = 0;
    FileFit _fit = FileFit::Within;
};

// Opens the file for reading when it is a regular file; -1 with `failure` set otherwise. What is
// no regular file is refused before it is opened: opening a named pipe waits for a writer, a
// device may do anything. The open itself does not wait either (O_NONBLOCK), and the file opened
// is looked at again, should another have taken the path's place in between.
int openRegularFile(const std::string& name, struct stat& st, int& failure)
{
    if (::stat(name.c_str(), &st) != 0) {
        failure = errno;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        failure = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        failure = errno;
        return -1;
    }
    int flags = -1;
    if (::fstat(fd, &st) != 0)
        failure = errno;
    else if (S_ISDIR(st.st_mode))
        failure = EISDIR;
    else if (!S_ISREG(st.st_mode))
        failure = EINVAL;
    // A regular file reads the same with the flag or without; it is taken back all the same.
    else if ((flags = ::fcntl(fd, F_GETFL)) < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        failure = errno;
    if (failure) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads the file through the meter, keeping its bytes in `keep` when given.
FileFit measure(LPCWSTR path, const FileBounds& bounds, std::string* keep, int* error)
{
    int failure = 0;
    const std::string name = internal::osPath(path);
    struct stat st {};
    const int fd = openRegularFile(name, st, failure);
    if (fd < 0) {
        if (error)
            *error = failure;
        return FileFit::Unreadable;
    }
    if (static_cast<uint64_t>(st.st_size) > bounds.bytes) {
        ::close(fd);
        return FileFit::Larger;
    }

    LineMeter meter(bounds);
    uint64_t total = 0;
    unsigned char chunk[65536];
    FileFit fit = FileFit::Within;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failure = errno;
            fit = FileFit::Unreadable;
            break;
        }
        if (n == 0)
            break;
        // The file may grow while it is read: what counts is what was read.
        total += static_cast<uint64_t>(n);
        if (total > bounds.bytes) {
            fit = FileFit::Larger;
            break;
        }
        if (!meter.add(chunk, static_cast<size_t>(n))) {
            fit = meter.fit();
            break;
        }
        if (keep)
            keep->append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
    }
    ::close(fd);
    if (fit == FileFit::Within)
        fit = meter.finish();
    if (fit == FileFit::Unreadable && error)
        *error = failure;
    if (fit != FileFit::Within && keep) {
        keep->clear();
        keep->shrink_to_fit();
    }
    return fit;
}

} // namespace

FileFit readBoundedFile(LPCWSTR path, const FileBounds& bounds, std::string& bytes, int* error)
{
    bytes.clear();
    return measure(path, bounds, &bytes, error);
}

FileFit checkFileBounds(LPCWSTR path, const FileBounds& bounds)
{
    return measure(path, bounds, nullptr, nullptr);
}

namespace {

// "it is larger than ... bytes" and the like, as `fit` says; `would` for bytes not yet written.
std::string why(const FileBounds& bounds, FileFit fit, bool would)
{
    char text[96];
    switch (fit) {
    case FileFit::Larger:
        std::snprintf(text, sizeof text, "it %s larger than %llu bytes", would ? "would be" : "is",
                      static_cast<unsigned long long>(bounds.bytes));
        return text;
    case FileFit::LongerLine:
        std::snprintf(text, sizeof text, "it %s a line longer than %u characters", would ? "would have" : "has",
                      bounds.lineLength);
        return text;
    case FileFit::MoreLines:
        std::snprintf(text, sizeof text, "it %s more than %u lines", would ? "would have" : "has", bounds.lines);
        return text;
    case FileFit::Within:
    case FileFit::Unreadable:
        break;
    }
    return {};
}

void say(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

} // namespace

void reportFileBeyondBounds(LPCWSTR path, const FileBounds& bounds, FileFit fit)
{
    if (!beyondBounds(fit))
        return;
    say("\"" + toOsText(path ? path : u"") + "\" is not read: " + why(bounds, fit, false));
}

FileFit checkBytesBounds(const void* bytes, size_t size, const FileBounds& bounds)
{
    if (size > bounds.bytes)
        return FileFit::Larger;
    LineMeter meter(bounds);
    if (!meter.add(static_cast<const unsigned char*>(bytes), size))
        return meter.fit();
    return meter.finish();
}

FileFit guardFileWrite(LPCWSTR path, const FileBounds& bounds, const void* bytes, size_t size, std::string* said)
{
    if (said)
        said->clear();
    // A file there beyond the bounds was not read: what it holds is kept, and its reader has named it.
    const FileFit there = checkFileBounds(path, bounds);
    if (beyondBounds(there))
        return there;
    const FileFit fit = checkBytesBounds(bytes, size, bounds);
    if (fit == FileFit::Within)
        return fit;
    const std::string line = "\"" + toOsText(path ? path : u"") + "\" is not written: " + why(bounds, fit, true);
    say(line);
    if (said)
        *said = line;
    return fit;
}

} // namespace platform
