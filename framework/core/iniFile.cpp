#include "framework/core/iniFile.h"

#include "framework/core/file.h"
#include "framework/core/wtext.h"
#include "platform/sys/errors.h"
#include "platform/sys/fileBounds.h"
#include "platform/sys/files.h"
#include "platform/sys/kernel.h"
#include "platform/sys/modules.h"
#include "platform/sys/systemTime.h"

#include <string>
#include <vector>

namespace vcore {

namespace {

bool isTrimmed(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

std::u16string trimmed(const std::u16string& s)
{
    size_t a = 0;
    size_t b = s.size();
    while (a < b && isTrimmed(s[a]))
        ++a;
    while (b > a && isTrimmed(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// A value the loader would change: it would lose a leading quote and the character at its
// end, or the blanks and tabs at its ends.
bool needsQuotes(const str& v)
{
    if (v.len() == 0)
        return false;
    const char16_t first = v.getWCStr()[0];
    const char16_t last = v.getWCStr()[v.len() - 1];
    return first == u'"' || first == u' ' || first == u'\t' || last == u' ' || last == u'\t';
}

// "  key = value\r\n", up to and including its first line feed.
void appendLine(std::u16string& out, const char16_t* key, const var& value)
{
    str text;
    value.toStr(text, false);
    std::u16string line = u"  ";
    line += key;
    line += u" = ";
    if (needsQuotes(text)) {
        line += u'"';
        line.append(text.getWCStr(), text.len());
        line += u'"';
    } else {
        line.append(text.getWCStr(), text.len());
    }
    line += u"\r\n";
    const size_t feed = line.find(u'\n');
    out.append(line, 0, feed + 1);
}

// Whether a key line "  name = value" reads back as `name`: not empty, no blanks at its ends,
// no equals sign, and not read as a comment or a section line.
bool readsBackAsName(const std::u16string& name)
{
    if (name.empty() || trimmed(name) != name || name.find(u'=') != std::u16string::npos)
        return false;
    if (name[0] == u'[' || name[0] == u';' || name.compare(0, 2, u"//") == 0)
        return false;
    return !(name.size() >= 3 && wtext::compareNI(name.c_str(), u"rem", 3) == 0);
}

// Where a key "section.name" is cut for writing: at its first point after which the name reads
// back in the section "[section]", so that an ordinary key goes into the section before its
// first point. -1 writes the key whole before the sections: a key without such a point (one
// without a section, or one a damaged file gave) reads back there as it is.
int sectionPoint(const str& key)
{
    const std::u16string k(key.getWCStr(), key.len());
    for (size_t dot = k.find(u'.'); dot != std::u16string::npos; dot = k.find(u'.', dot + 1))
        if (dot > 0 && readsBackAsName(k.substr(dot + 1)))
            return static_cast<int>(dot);
    return -1;
}

const var& emptyValue()
{
    static const var empty;
    return empty;
}

// The program's path with ".ini" for its extension. Only a point in the file name makes an
// extension: a point in a folder name stays.
str defaultPath()
{
    char16_t path[4096];
    const DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    std::u16string p(path, n < 4096 ? n : 0);
    const size_t slash = p.find_last_of(u"/\\");
    const size_t dot = p.find_last_of(u'.');
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
        p.resize(dot);
    p += u".ini";
    return str(p.c_str());
}

// A save writes "<file>.<8 hex digits>.tmp" beside the file and renames it into place; one that
// was killed in between left that file behind. Such a file a minute old is nobody's any more: a
// save takes milliseconds. Only names of exactly that form beside `target` are touched.
constexpr uint64_t kLeftoverAge = 60ull * 10'000'000; // 100-ns ticks

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

bool isLeftoverOf(const std::u16string& base, const char16_t* name)
{
    const std::u16string n(name);
    const size_t stem = base.size() + 1;
    if (n.size() != stem + 8 + 4 || n.compare(0, base.size(), base) != 0 || n[base.size()] != u'.' ||
        n.compare(stem + 8, 4, u".tmp") != 0)
        return false;
    for (size_t i = stem; i < stem + 8; ++i)
        if (!isHexDigit(n[i]))
            return false;
    return true;
}

void removeLeftovers(const str& target)
{
    const std::u16string path(target.getWCStr());
    const size_t slash = path.find_last_of(u"/\\");
    const std::u16string folder = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
    const std::u16string base = path.substr(folder.size());
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const uint64_t ticksNow = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((path + u".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const uint64_t written = (uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime;
        if (isLeftoverOf(base, found.cFileName) && written + kLeftoverAge < ticksNow)
            DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

iniEntry::iniEntry() = default;

iniEntry::iniEntry(const char16_t* key) : _key(key) {}

iniEntry::iniEntry(const char16_t* key, const char16_t* text) : _key(key)
{
    _value.setS(text);
}

iniEntry::iniEntry(const iniEntry& other) : _key(other._key), _value(other._value) {}

iniEntry& iniEntry::operator=(const iniEntry& other)
{
    if (this != &other) {
        _key = other._key;
        _value = other._value;
    }
    return *this;
}

bool iniEntry::operator==(const char16_t* key) const
{
    return key && _key.compareI(key) == 0;
}

iniFile::iniFile(const char16_t* path)
{
    if (path)
        load(path);
}

iniFile::~iniFile() = default;

iniEntry* iniFile::_find(const char16_t* key) const
{
    if (!key)
        return nullptr;
    for (uint32_t i = 0; i < _entries.count(); ++i) {
        iniEntry* e = _entries[i];
        if (e && *e == key)
            return e;
    }
    return nullptr;
}

bool iniFile::load(const char16_t* path)
{
    const str name = path ? str(path) : defaultPath();
    _fileName = name;
    std::string bytes;
    const platform::FileFit fit = platform::readBoundedFile(name.getWCStr(), platform::kSettingsFileBounds, bytes);
    if (fit == platform::FileFit::Unreadable)
        return false;
    if (fit != platform::FileFit::Within) {
        // Named once; the settings keep what they had, and a save leaves the file as it is.
        platform::reportFileBeyondBounds(name.getWCStr(), platform::kSettingsFileBounds, fit);
        return false;
    }
    _sections.clearAll();
    _parse(bytes);
    return true;
}

// The bytes are decoded a line at a time: a file is never held twice, as bytes and as text.
void iniFile::_parse(const std::string& bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    size_t at = 0;
    const bool wide = size >= 2 && b[0] == 0xFF && b[1] == 0xFE;
    if (wide)
        at = 2;
#ifndef V_FRAMEWORK_CLASSIC
    else if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        at = 3; // UTF-8 sequences are not decoded: each byte stays the character of its value
#endif
    std::u16string prefix;
    std::u16string raw;
    // A zero ends a line's text, as it ends every key and value: the rest of that line is not
    // read, so a damaged file gives no key that is cut short after it was trimmed.
    bool cut = false;
    while (at <= size) {
        char16_t c = u'\n';
        if (at < size) {
            if (!wide) {
                c = b[at++];
            } else if (at + 1 < size) {
                c = static_cast<char16_t>(b[at] | (b[at + 1] << 8));
                at += 2;
            } else {
                c = b[at++]; // a lone last byte is the character of its value
            }
        } else {
            ++at; // the last line, with or without its line feed
        }
        if (c != u'\n') {
            cut = cut || c == 0;
            if (c != u'\r' && !cut)
                raw.push_back(c);
            continue;
        }
        _parseLine(trimmed(raw), prefix);
        raw.clear();
        cut = false;
    }
}

void iniFile::_parseLine(const std::u16string& line, std::u16string& prefix)
{
    if (line.empty() || line.compare(0, 2, u"//") == 0 || line[0] == u';')
        return;
    if (line.size() >= 3 && wtext::compareNI(line.c_str(), u"rem", 3) == 0)
        return;
    if (line[0] == u'[') {
        const std::u16string name = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::u16string();
        _sections.add(new str(name.c_str()));
        prefix = name.empty() ? name : name + u".";
        return;
    }
    const size_t eq = line.find(u'=');
    if (eq == std::u16string::npos || eq == 0)
        return;
    const std::u16string key = trimmed(line.substr(0, eq));
    std::u16string value = trimmed(line.substr(eq + 1));
    if (!value.empty() && value[0] == u'"')
        value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::u16string();
    if (key.empty())
        return;
    set((prefix + key).c_str(), value.c_str());
}

bool iniFile::save(const char16_t* path)
{
    return save(path, nullptr);
}

bool iniFile::save(const char16_t* path, std::string* said)
{
    if (said)
        said->clear();
    const str target = path ? str(path) : _fileName;
    if (target.len() == 0)
        return false;

    std::u16string out;
    for (uint32_t i = 0; i < _entries.count(); ++i) {
        const iniEntry* e = _entries[i];
        if (e && sectionPoint(e->id()) < 0)
            appendLine(out, e->id(), e->val());
    }
    std::u16string section;
    for (uint32_t i = 0; i < _entries.count(); ++i) {
        const iniEntry* e = _entries[i];
        if (!e)
            continue;
        const int dot = sectionPoint(e->id());
        if (dot < 0)
            continue;
        const std::u16string name(e->id().getWCStr(), static_cast<size_t>(dot));
        if (name != section) {
            out += u"\r\n[";
            out += name;
            out += u"]\r\n";
            section = name;
        }
        appendLine(out, e->id().getWCStr() + dot + 1, e->val());
    }
    std::vector<unsigned char> bytes;
    bytes.reserve(2 + out.size() * 2);
    bytes.push_back(0xFF);
    bytes.push_back(0xFE);
    for (char16_t c : out) {
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    // Nothing the loader would refuse is written, and a file it refused is not replaced.
    if (platform::guardFileWrite(target.getWCStr(), platform::kSettingsFileBounds, bytes.data(), bytes.size(), said) !=
        platform::FileFit::Within)
        return false;

    // A new file beside the target, written and synced before it takes the target's place.
    removeLeftovers(target);
    file temp(nullptr, file::createNew);
    temp.access() = GENERIC_WRITE;
    str tempName;
    bool created = false;
    for (uint32_t attempt = 0; attempt < 100 && !created; ++attempt) {
        tempName.sprintf(u"%s.%08x.tmp", target.getWCStr(),
                         (GetCurrentProcessId() << 16) ^ GetTickCount() ^ (attempt * 0x9E3779B9u));
        created = temp.open(tempName);
        if (!created && GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    if (!created)
        return false;
    uint32_t done = 0;
    const bool written = temp.write(bytes.data(), static_cast<uint32_t>(bytes.size()), &done) &&
                         done == bytes.size() && temp.flush();
    temp.close();
    if (!written || !MoveFileExW(tempName, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(tempName);
        return false;
    }
    _fileName = target;
    return true;
}

const var& iniFile::get(const char16_t* key) const
{
    const iniEntry* e = _find(key);
    return e ? e->val() : emptyValue();
}

var& iniFile::get(const char16_t* key, const var& def)
{
    if (iniEntry* e = _find(key))
        return e->val();
    auto* e = new iniEntry(key);
    e->val() = def;
    _entries.add(e);
    return e->val();
}

var& iniFile::operator[](const char16_t* key)
{
    return get(key, emptyValue());
}

const char16_t* iniFile::getS(const char16_t* key) const
{
    const iniEntry* e = _find(key);
    if (!e || !e->val().isS())
        return u"";
    const BSTR text = e->val().v().bstrVal;
    return text ? text : u"";
}

const char16_t* iniFile::getS(const char16_t* key, const char16_t* def)
{
    var& v = get(key, varS(def));
    if (!v.isS())
        return u"";
    return v.getS();
}

void iniFile::set(const char16_t* key, const var& value)
{
    if (iniEntry* e = _find(key)) {
        e->val() = value;
        return;
    }
    auto* e = new iniEntry(key);
    e->val() = value;
    _entries.add(e);
}

void iniFile::set(const char16_t* key, const char16_t* text)
{
    if (iniEntry* e = _find(key)) {
        e->val().setS(text);
        return;
    }
    _entries.add(new iniEntry(key, text));
}

bool iniFile::defined(const char16_t* key) const
{
    const iniEntry* e = _find(key);
    return e && !e->val().isEmpty();
}

void iniFile::remove(const char16_t* key)
{
    if (!key)
        return;
    for (uint32_t i = 0; i < _entries.count();) {
        iniEntry* e = _entries[i];
        if (e && e->id().startsWith(key))
            _entries.del(i);
        else
            ++i;
    }
}

void iniFile::sort()
{
    const uint32_t n = _entries.count();
    for (uint32_t i = 0; i + 1 < n; ++i) {
        uint32_t smallest = i;
        for (uint32_t j = i + 1; j < n; ++j)
            if (_entries[j]->id().compareI(_entries[smallest]->id()) < 0)
                smallest = j;
        if (smallest != i)
            _entries.swap(i, smallest);
    }
}

void iniFile::clear()
{
    _entries.clearAll();
}

void iniFile::create()
{
    clear();
    _fileName.clear();
}

const str& iniFile::section(uint32_t i) const
{
    static const str none;
    const str* s = _sections[i];
    return s ? *s : none;
}

} // namespace vcore
