/*
 * Finds the version record that a program or library file carries in an ELF section and answers
 * lookups in a copy of it. Both file calls go through readRecord, which walks the section headers,
 * checks the record and sets the last error when it has none to give. A caller asks for the size,
 * copies the record into its own buffer, then queries that buffer with VerQueryValueW, which opens
 * no file. The checks made while reading keep the later text scans inside the record.
 */
#include "platform/sys/version.h"

#include "platform/sys/errors.h"
#include "platform/sys/internal/fileSystem.h"
#include "platform/sys/internal/posixError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::VersionRecordHeader;

namespace {

constexpr const char* kSection = ".vversion";
// The low word is the language 0x0409, the high word the code page: 0x04B0 is 1200.
constexpr DWORD kTranslation = 0x04B00409; // US English, UTF-16
// Our records are a few hundred bytes; anything much larger is not one of them.
constexpr uint64_t kMaxRecord = 64 * 1024;

// A short read counts as failure, so a truncated file never leaves a half-filled structure in use.
bool readAt(int fd, uint64_t offset, void* out, size_t size)
{
    return ::pread(fd, out, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// The record's bytes, checked, from the file's section; nothing when the file is no ELF file
// of ours or has no record. The last error says why.
std::optional<std::vector<unsigned char>> readRecord(LPCWSTR path)
{
    const std::string p = platform::internal::osPath(path);
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        platform::internal::failPath(errno, p);
        return std::nullopt;
    }
    std::optional<std::vector<unsigned char>> result;
    Elf64_Ehdr eh{};
    struct stat st {};
    // The entry size must match Elf64_Shdr because the headers below are read at multiples of it,
    // and the name table's index must lie among them.
    const bool elf = ::fstat(fd, &st) == 0 && readAt(fd, 0, &eh, sizeof eh) &&
                     std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 && eh.e_ident[EI_CLASS] == ELFCLASS64 &&
                     eh.e_shentsize == sizeof(Elf64_Shdr) && eh.e_shstrndx < eh.e_shnum;
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // Subtracts instead of adding, so huge values from the file cannot wrap around: in a file of
    // 1000 bytes, offset 900 with size 200 fails because 200 > 100.
    auto inFile = [&](uint64_t offset, uint64_t size) {
        return offset <= fileSize && size <= fileSize - offset;
    };
    Elf64_Shdr names{};
    if (elf && inFile(eh.e_shoff, static_cast<uint64_t>(eh.e_shnum) * sizeof(Elf64_Shdr)) &&
        readAt(fd, eh.e_shoff + static_cast<uint64_t>(eh.e_shstrndx) * sizeof(Elf64_Shdr), &names, sizeof names) &&
        inFile(names.sh_offset, names.sh_size)) {
        for (uint16_t i = 0; i < eh.e_shnum && !result; ++i) {
            Elf64_Shdr sh{};
            if (!readAt(fd, eh.e_shoff + static_cast<uint64_t>(i) * sizeof sh, &sh, sizeof sh))
                break;
            // Ten bytes, terminator included, so a longer name that merely starts with ".vversion"
            // does not match. Near the end of the name table fewer bytes are read and the rest
            // stay zero.
            char name[sizeof ".vversion"] = {};
            if (sh.sh_name >= names.sh_size || sh.sh_type == SHT_NOBITS ||
                !readAt(fd, names.sh_offset + sh.sh_name, name, std::min<uint64_t>(sizeof name, names.sh_size - sh.sh_name)) ||
                std::memcmp(name, kSection, sizeof name) != 0)
                continue;
            // The size is bounded before the buffer is allocated. A section with the right name
            // but a bad size ends the search.
            if (sh.sh_size < sizeof(VersionRecordHeader) + sizeof(VS_FIXEDFILEINFO) || sh.sh_size > kMaxRecord ||
                !inFile(sh.sh_offset, sh.sh_size))
                break;
            std::vector<unsigned char> bytes(static_cast<size_t>(sh.sh_size));
            if (readAt(fd, sh.sh_offset, bytes.data(), bytes.size()))
                result = std::move(bytes);
        }
    }
    ::close(fd);
    if (!result) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return std::nullopt;
    }
    // The record must say what it is and end its texts inside itself.
    VersionRecordHeader header{};
    std::memcpy(&header, result->data(), sizeof header);
    VS_FIXEDFILEINFO fixed{};
    std::memcpy(&fixed, result->data() + sizeof header, sizeof fixed);
    const size_t texts = sizeof header + sizeof fixed;
    const size_t size = header.size;
    // Header and fixed part take 8 + 52 = 60 bytes, so a record has at least 62. The even
    // remainder makes the last two zero bytes one whole UTF-16 terminator, which stops every text
    // scan at the latest.
    const bool terminated = size <= result->size() && size >= texts + 2 && (size - texts) % 2 == 0 &&
                            (*result)[size - 1] == 0 && (*result)[size - 2] == 0;
    if (header.magic != platform::kVersionRecordMagic || fixed.dwSignature != VS_FFI_SIGNATURE || !terminated) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return std::nullopt;
    }
    // Drops whatever follows the record in its section, so the size reported and the bytes copied
    // are the header's own count.
    result->resize(header.size);
    return result;
}

// Folds ASCII letters only. `a` ends at its terminator and `b` at its size; both must end
// together, so a mere prefix is not equal.
bool equalNoCase(const char16_t* a, const std::u16string& b)
{
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y + 32);
        if (x != y)
            return false;
    }
    return a[i] == 0 && i == b.size();
}

} // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle)
{
    if (handle)
        *handle = 0;
    const auto record = readRecord(path);
    return record ? static_cast<DWORD>(record->size()) : 0;
}

// Reads and checks the file afresh, relying on nothing from the size call. A buffer that is too
// small is left untouched.
BOOL GetFileVersionInfoW(LPCWSTR path, DWORD, DWORD size, LPVOID data)
{
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto record = readRecord(path);
    if (!record)
        return FALSE;
    if (size < record->size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, record->data(), record->size());
    return TRUE;
}

// The block's length is not passed in, so it must be a complete record as GetFileVersionInfoW
// copies it. Apart from the translation, answers point into the block and last only as long as it
// does.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, UINT* length)
{
    if (!block || !subBlock || !value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* bytes = static_cast<const unsigned char*>(block);
    VersionRecordHeader header{};
    std::memcpy(&header, bytes, sizeof header);
    if (header.magic != platform::kVersionRecordMagic) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string query(subBlock);
    if (query == u"\\" || query.empty()) {
        *value = const_cast<unsigned char*>(bytes + sizeof header);
        if (length)
            *length = sizeof(VS_FIXEDFILEINFO);
        return TRUE;
    }
    if (equalNoCase(u"\\VarFileInfo\\Translation", query)) {
        static const DWORD translation = kTranslation;
        *value = const_cast<DWORD*>(&translation);
        if (length)
            *length = sizeof translation;
        return TRUE;
    }
    // "\StringFileInfo\<language and code page>\<Key>": the language part is not looked at.
    const std::u16string prefix = u"\\StringFileInfo\\";
    // The prefix fills indexes 0 to 15, so a last backslash at 16 or later proves that a language
    // part precedes the key.
    const size_t keyAt = query.find_last_of(u'\\');
    if (query.size() > prefix.size() && equalNoCase(prefix.c_str(), query.substr(0, prefix.size())) &&
        keyAt >= prefix.size()) {
        const std::u16string key = query.substr(keyAt + 1);
        auto* text = reinterpret_cast<const char16_t*>(bytes + sizeof header + sizeof(VS_FIXEDFILEINFO));
        const char16_t* end = reinterpret_cast<const char16_t*>(bytes + header.size);
        // Steps from pair to pair: each value's terminator is followed by the next key, and an
        // empty key ends the list.
        while (text < end && *text) {
            const char16_t* k = text;
            const char16_t* v = k + std::char_traits<char16_t>::length(k) + 1;
            if (v >= end)
                break;
            const size_t valueLength = std::char_traits<char16_t>::length(v);
            if (equalNoCase(k, key)) {
                *value = const_cast<char16_t*>(v);
                if (length)
                    *length = static_cast<UINT>(valueLength + 1);
                return TRUE;
            }
            text = v + valueLength + 1;
        }
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    *value = nullptr;
    if (length)
        *length = 0;
    return FALSE;
}
