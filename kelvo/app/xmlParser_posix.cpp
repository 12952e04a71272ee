#include "kelvo/app/xmlParser.h"

#include "platform/sys/osText.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opened read-only: a layout that is missing stays missing instead of becoming an empty file.
bool xmlParser::readFile(const char16_t* fileName, std::string& bytes)
{
    bytes.clear();
    _readError = 0;
    if (!fileName || !*fileName) {
        _readError = ENOENT;
        return false;
    }
    const int fd = ::open(platform::toOsText(fileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        _readError = errno;
        return false;
    }
    struct stat info {};
    // The parser counts its bytes in 32 bits.
    if (::fstat(fd, &info) != 0)
        _readError = errno;
    else if (S_ISDIR(info.st_mode))
        _readError = EISDIR;
    else if (!S_ISREG(info.st_mode))
        _readError = EINVAL;
    else if (info.st_size >= 0xFFFFFFFF)
        _readError = EFBIG;
    if (_readError) {
        ::close(fd);
        return false;
    }
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            _readError = errno;
            ok = false;
        }
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!ok)
        return false;
    // The file layer steps over a UTF-16 or UTF-8 byte-order mark; the rest is taken as it is.
    if (bytes.compare(0, 2, "\xFF\xFE") == 0)
        bytes.erase(0, 2);
    else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    return true;
}
