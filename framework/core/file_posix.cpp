// The summary properties of files, kept where this system keeps such things: in extended
// attributes of the file itself ("user.summary.title" and so on), as 8-bit text.
#include "framework/core/file.h"

#include "platform/sys/osText.h"

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vcore {

namespace {

// The five text properties of the summary information; other keys address nothing.
const char* attributeFor(const str& key)
{
    static const struct {
        const char16_t* key;
        const char* attribute;
    } kProperties[] = {
        {u"Title", "user.summary.title"},       {u"Subject", "user.summary.subject"},
        {u"Author", "user.summary.author"},     {u"Keywords", "user.summary.keywords"},
        {u"Comments", "user.summary.comments"},
    };
    for (const auto& p : kProperties)
        if (key.compareI(p.key) == 0)
            return p.attribute;
    return nullptr;
}

std::string osPathOf(const str& path)
{
    std::string out = platform::toOsText(path.getWCStr(), path.len());
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

// The file, opened as the property set would be: a regular file, for reading or for both.
int openFile(const str& path, bool forWriting)
{
    const int fd = ::open(osPathOf(path).c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (forWriting && !(st.st_mode & S_IWUSR))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool file::getFileInfo(const str& path, const str& key, str& value)
{
    const char* attribute = attributeFor(key);
    if (!attribute)
        return false;
    const int fd = openFile(path, false);
    if (fd < 0)
        return false;
    const ssize_t size = ::fgetxattr(fd, attribute, nullptr, 0);
    std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    const ssize_t n = size < 0 ? -1 : ::fgetxattr(fd, attribute, bytes.data(), bytes.size());
    ::close(fd);
    if (n < 0)
        return false;
    value.setStr(bytes.data(), static_cast<uint32_t>(n));
    return true;
}

bool file::setFileInfo(const str& path, const str& key, const str& value)
{
    const char* attribute = attributeFor(key);
    if (!attribute)
        return false;
    const int fd = openFile(path, true);
    if (fd < 0)
        return false;
    str copy(value);
    const char* bytes = copy.getStr();
    const bool ok = ::fsetxattr(fd, attribute, bytes, copy.len(), 0) == 0;
    ::close(fd);
    return ok;
}

} // namespace vcore
