/*
 * Keeps the registry as a text file of "key" and "value" lines and turns it into a map of keys and
 * back. Loading reads the file in one go and hands each line to parseLine, which decodes the
 * fields and builds the keys through addKey; saving encodes the whole map again and swaps the new
 * file in by a rename. Readers take no lock, since the rename shows them either the old store or
 * the new one. Writers must hold a RegistryWriteLock from before the load until after the save,
 * because a save replaces everything, including changes made by others since the load.
 */
#include "platform/sys/internal/registryStore.h"

#include "platform/sys/debugLog.h"
#include "platform/sys/osText.h"
#include "platform/sys/registry.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::internal {

namespace {

constexpr const char* kFileName = "registry";
// The lock has a file of its own because each save renames a new file over the store: a lock on
// the store itself would stay with the replaced file, and the next writer would lock a different
// one.
constexpr const char* kLockName = "registry.lock";
// A store is a few settings; a file far larger than this is not ours.
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;

// The only names parsePath accepts as the first part of a path, compared with their case. A line
// under any other root is skipped.
const char16_t* const kRoots[] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE"};

// '%', '-' and '#' are left out on purpose: the first starts an escape, a lone "-" stands for an
// empty field, and '#' opens a comment line.
bool isSafe(unsigned char c)
{
    // Everything else is written as %XX, so a field never holds a blank, a line end or a '\'.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("._:/()[]{}+,;=!@$&'*~", c) != nullptr;
}

// One name as a field of a line: "-" for the empty name.
std::string escape(const std::u16string& name)
{
    // A name that really is "-" comes out as "%2D", so the two cannot be confused when read back.
    if (name.empty())
        return "-";
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : toOsText(name)) {
        // strchr also finds the terminator of its string, so isSafe answers true for a zero byte;
        // the extra test sends it to the escaped branch. "My Key" becomes "My%20Key".
        if (isSafe(c) && c != 0) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Takes both cases, since names are written with upper-case digits and value data with lower-case
// ones; -1 marks any other character.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The reverse of escape(). Null means the field is damaged, which is different from the empty name
// that "-" gives.
std::optional<std::u16string> unescape(const std::string& field)
{
    if (field == "-")
        return std::u16string();
    std::string bytes;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            bytes += field[i];
            continue;
        }
        // Both digits must lie inside the field: "%4" has size 2, so 0 + 2 >= 2 refuses it, while
        // "%41" passes and gives 'A'.
        if (i + 2 >= field.size())
            return std::nullopt;
        const int high = hexDigit(field[i + 1]);
        const int low = hexDigit(field[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (bytes.find('\0') != std::string::npos)
        return std::nullopt;
    return fromOsText(bytes);
}

std::string hexOf(const std::vector<uint8_t>& data)
{
    if (data.empty())
        return "-";
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (uint8_t b : data) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Reads pairs of hex digits, "4100" giving the bytes 0x41 and 0x00. The size is checked before the
// reserve, so an oversized field costs no memory for its bytes.
std::optional<std::vector<uint8_t>> bytesOf(const std::string& field)
{
    std::vector<uint8_t> out;
    if (field == "-")
        return out;
    if (field.size() % 2 != 0 || field.size() / 2 > REG_MAX_VALUE_SIZE)
        return std::nullopt;
    out.reserve(field.size() / 2);
    for (size_t i = 0; i < field.size(); i += 2) {
        const int high = hexDigit(field[i]);
        const int low = hexDigit(field[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return out;
}

// Escapes each name on its own and leaves the separators as they are, so in the file a bare '\'
// only ever parts two names.
std::string pathField(const std::u16string& path)
{
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t sep = path.find(u'\\', start);
        out += escape(path.substr(start, sep == std::u16string::npos ? std::u16string::npos : sep - start));
        if (sep == std::u16string::npos)
            return out;
        out += '\\';
        start = sep + 1;
    }
}

// A key path from the file: a root name and names that are neither empty nor too long.
std::optional<std::u16string> parsePath(const std::string& field)
{
    std::u16string path;
    size_t start = 0;
    bool first = true;
    for (;;) {
        const size_t sep = field.find('\\', start);
        const std::string part = field.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        std::optional<std::u16string> name = unescape(part);
        // A name that decodes to one with a '\' in it (from "%5C") is refused, because once joined
        // to the path it would pass for two levels.
        if (!name || name->empty() || name->size() > REG_MAX_KEY_NAME ||
            name->find(u'\\') != std::u16string::npos)
            return std::nullopt;
        if (first) {
            bool root = false;
            for (const char16_t* r : kRoots)
                root = root || *name == r;
            if (!root)
                return std::nullopt;
        } else {
            path += u'\\';
        }
        path += *name;
        first = false;
        if (sep == std::string::npos)
            return path;
        start = sep + 1;
    }
}

// Splits at each single blank. Two blanks in a row give an empty field between them, so the field
// count in parseLine no longer fits and the line is skipped.
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= line.size()) {
        const size_t sep = line.find(' ', start);
        fields.push_back(line.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos)
            break;
        start = sep + 1;
    }
    return fields;
}

void parseLine(RegistryKeys& keys, const std::string& line, int number)
{
    if (line.empty() || line[0] == '#')
        return;
    const std::vector<std::string> f = fieldsOf(line);
    std::optional<std::u16string> path = f.size() >= 2 ? parsePath(f[1]) : std::nullopt;
    if (path && f[0] == "key" && f.size() == 2) {
        addKey(keys, *path);
        return;
    }
    if (path && f[0] == "value" && f.size() == 5) {
        std::optional<std::u16string> name = unescape(f[2]);
        char* end = nullptr;
        // strtoul reports an overflow through errno and does not clear it on success, so an older
        // error must be wiped first.
        errno = 0;
        const unsigned long type = std::strtoul(f[3].c_str(), &end, 10);
        std::optional<std::vector<uint8_t>> data = bytesOf(f[4]);
        // Everything is checked before addKey runs, so a damaged value line does not leave a key
        // behind. The upper limit matters where unsigned long is 64 bits wide and would be cut off
        // by the cast to DWORD.
        if (name && data && !f[3].empty() && *end == 0 && errno == 0 && type <= 0xFFFFFFFFul) {
            RegistryKey& k = addKey(keys, *path);
            const std::u16string folded = foldRegistryName(*name);
            for (RegistryValue& v : k.values) {
                // Names that differ only in ASCII case are one value, so a later line replaces the
                // earlier one, its spelling included, and a key never holds the same name twice.
                if (foldRegistryName(v.name) == folded) {
                    v = RegistryValue{*name, static_cast<DWORD>(type), std::move(*data)};
                    return;
                }
            }
            k.values.push_back(RegistryValue{*name, static_cast<DWORD>(type), std::move(*data)});
            return;
        }
    }
    debugLog("registry", "line %d of the store does not parse: skipped", number);
}

// Creates each level from the top down: for "/a/b" the first part is empty and skipped, then "/a"
// and "/a/b" are made.
bool makeDirectories(const std::string& path)
{
    std::string partial;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t sep = path.find('/', start);
        partial = path.substr(0, sep);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (sep == std::string::npos)
            break;
        start = sep + 1;
    }
    // EEXIST also comes back when a plain file has that name, so the last word is a stat that the
    // full path is a directory.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// write may accept only part of the text, so the loop carries on from where it stopped. A signal
// is retried; a result of 0 counts as failure, which keeps the loop from spinning.
bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::u16string foldRegistryName(const std::u16string& name)
{
    std::u16string out(name);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

// For "HKEY_CURRENT_USER\A\B" the loop adds "HKEY_CURRENT_USER" and "HKEY_CURRENT_USER\A", then
// the last step adds the full path. An empty path marks an entry that operator[] has just made, so
// existing keys keep their spelling. The reference stays valid while other keys are added, as
// std::map does not move its entries.
RegistryKey& addKey(RegistryKeys& keys, const std::u16string& path)
{
    for (size_t sep = path.find(u'\\'); sep != std::u16string::npos; sep = path.find(u'\\', sep + 1)) {
        const std::u16string parent = path.substr(0, sep);
        RegistryKey& k = keys[foldRegistryName(parent)];
        if (k.path.empty())
            k.path = parent;
    }
    RegistryKey& k = keys[foldRegistryName(path)];
    if (k.path.empty())
        k.path = path;
    return k;
}

std::string registryDirectory()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative value does not count: desktop programs ignore it too.
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            // The user database stands in when HOME is unset or not absolute.
            const passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (!home || home[0] != '/')
            return std::string();
        base = std::string(home) + "/.config";
    }
    return base + "/zav";
}

std::optional<RegistryKeys> loadRegistry(const std::string& directory)
{
    RegistryKeys keys;
    if (directory.empty())
        return keys;
    const std::string path = directory + "/" + kFileName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Only a missing file counts as an empty store. Any other failure gives nullopt, so a caller
    // can tell it from an empty store and need not save over settings it could not read.
    if (fd < 0)
        return errno == ENOENT ? std::optional<RegistryKeys>(keys) : std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
        ::close(fd);
        debugLog("registry", "the store %s cannot be read", path.c_str());
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > static_cast<size_t>(kMaxFileSize))
            break;
    }
    ::close(fd);
    size_t start = 0;
    int number = 1;
    // A last line without a line end is parsed too. The number counts from 1 and serves only the
    // message in parseLine.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        parseLine(keys, text.substr(start, end - start), number++);
        start = end + 1;
    }
    return keys;
}

// Does not throw when the lock cannot be had: _fd stays or becomes -1 and held() answers false, so
// callers have to ask before they save. Otherwise it blocks until the other writer is done. The
// system drops the lock when a process dies, so a killed writer does not block the rest.
RegistryWriteLock::RegistryWriteLock(const std::string& directory)
{
    if (directory.empty() || !makeDirectories(directory))
        return;
    const std::string path = directory + "/" + kLockName;
    _fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (_fd < 0)
        return;
    int r;
    do {
        r = ::flock(_fd, LOCK_EX);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        ::close(_fd);
        _fd = -1;
    }
}

RegistryWriteLock::~RegistryWriteLock()
{
    if (_fd >= 0) {
        ::flock(_fd, LOCK_UN);
        ::close(_fd);
    }
}

namespace {

// A temporary store of a save that was killed before its rename: "registry." and the six
// characters mkostemp chose. Every save holds the write lock, so no such file is in use now.
bool isLeftover(const char* name)
{
    const size_t prefix = std::strlen(kFileName) + 1;
    // The match needs exactly 15 characters, 9 for "registry." and 6 after it. "registry.lock" has
    // 13, so the lock file is never taken for a leftover.
    if (std::strncmp(name, kFileName, prefix - 1) != 0 || name[prefix - 1] != '.' || std::strlen(name) != prefix + 6)
        return false;
    for (const char* c = name + prefix; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

void removeLeftovers(const std::string& directory)
{
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        if (isLeftover(e->d_name) && ::unlink((directory + "/" + e->d_name).c_str()) == 0)
            debugLog("registry", "removed %s, left by a save that did not finish", e->d_name);
    }
    ::closedir(dir);
}

} // namespace

bool saveRegistry(const std::string& directory, const RegistryKeys& keys)
{
    removeLeftovers(directory);

    std::string text = "# The registry of the stations: \"key PATH\" and \"value PATH NAME TYPE DATA\" lines.\n";
    for (const auto& entry : keys) {
        const RegistryKey& k = entry.second;
        const std::string path = pathField(k.path);
        text += "key " + path + "\n";
        for (const RegistryValue& v : k.values)
            text += "value " + path + " " + escape(v.name) + " " + std::to_string(v.type) + " " + hexOf(v.data) + "\n";
    }

    // The temporary file sits in the same directory because rename replaces a file in one step
    // only within one file system. mkostemp writes the chosen name into this string.
    std::string temp = directory + "/" + kFileName + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The content must reach the disk before the rename; otherwise a crash could leave the store's
    // name on an empty or partial file.
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    const std::string path = directory + "/" + kFileName;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        debugLog("registry", "the store %s cannot be written (errno %d)", path.c_str(), errno);
        return false;
    }
    // The new name is on disk too, not only the new content.
    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The store is already in place here, so a failure to sync the directory does not fail the
    // save.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace platform::internal
