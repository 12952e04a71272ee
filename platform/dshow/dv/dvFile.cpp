// Raw DV stream files.

#include "platform/dshow/internal/dvFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::dshow::dv {

DvFile::~DvFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// The new file is checked completely before the old one is closed, so a failed open leaves the
// object reading what it had. Any failure to open counts as Missing, a lack of permission
// included.
DvFile::Opened DvFile::open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Opened::Missing;
    struct stat st {};
    BYTE header[kDifBlockSize];
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) || !isFrameHeader(header)) {
        ::close(fd);
        return Opened::NotDv;
    }
    const System system = systemOfHeader(header);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // Only whole frames are accepted. A PAL frame has 144000 bytes, so 1440000 bytes are 10 frames
    // and one byte more gives BadSize.
    if (size == 0 || size % frameSize(system) != 0) {
        ::close(fd);
        return Opened::BadSize;
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    system_ = system;
    frames_ = size / frameSize(system);
    return Opened::Ok;
}

// pread takes its own offset, so reads share no file position and may come in any order.
bool DvFile::read(uint64_t index, BYTE* out) const
{
    if (fd_ < 0 || index >= frames_)
        return false;
    const size_t size = frameSize(system_);
    const off_t at = static_cast<off_t>(index * size);
    size_t done = 0;
    // A read may return fewer bytes than asked and is then continued from there. An interrupted
    // call is repeated; a result of 0 means the file has become shorter since it was opened.
    while (done < size) {
        const ssize_t n = ::pread(fd_, out + done, size - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace platform::dshow::dv
