#pragma once

#include "framework/core/alist.h"
#include "framework/core/export.h"
#include "framework/core/str.h"
#include "framework/core/var.h"

#include <cstdint>
#include <string>

namespace vcore {

// One setting: its key ("section.name") and its value. Values read from a file are texts;
// values set by code keep their type until they are written.
class V_EXPORT iniEntry {
public:
    iniEntry();
    explicit iniEntry(const char16_t* key);
    iniEntry(const char16_t* key, const char16_t* text);
    iniEntry(const iniEntry& other);
    iniEntry& operator=(const iniEntry& other);

    str& id() { return _key; }
    const str& id() const { return _key; }
    var& val() { return _value; }
    const var& val() const { return _value; }

    // The key, ignoring the case of ASCII letters.
    bool operator==(const char16_t* key) const;
    bool operator!=(const char16_t* key) const { return !(*this == key); }

private:
    str _key;
    var _value;
};

using iniEntries = alist<iniEntry>;
using secEntries = alist<str>;

// A settings file of the stations: one flat list of entries "section.key" = value, read from
// and written back to the file grouped into sections.
//
// The file: a line "[name]" starts a section (first and last character dropped); "key = value"
// sets name.key (both trimmed; a value starting with a double quote loses its first and last
// character); lines starting with "//", ";" or the letters "rem" in any case are comments;
// anything else is ignored. A file starting with FF FE is UTF-16, any other 8-bit text (the
// newer framework build also skips a UTF-8 byte-order mark). A saved file is always UTF-16 with
// the byte-order mark, whatever was read.
class V_EXPORT iniFile {
public:
    // Loads `path` when given.
    iniFile(const char16_t* path = nullptr);
    // One owner per entry list.
    iniFile(const iniFile&) = delete;
    iniFile& operator=(const iniFile&) = delete;
    ~iniFile();

    // Merges the file into the entries (a key in both takes the file's value). A null path is
    // the program's own settings file: its path with ".ini" for the extension. False, with
    // nothing changed but the file name, when the file cannot be opened, or when it is beyond
    // the bounds of a settings file (platform::kSettingsFileBounds), which one line on standard
    // error names. Opens read-only.
    bool load(const char16_t* path);
    // Writes every entry to `path` (or the file name): a new file is written beside it, synced
    // and put in place of the old one, so a crash never leaves half a file. Values that would
    // not read back the same are written in double quotes. False when it cannot be written, and
    // when the file there or what would be written is beyond the bounds of a settings file
    // (platform::guardFileWrite): the file stays as it is, and what was to be written beyond them
    // is named in one line on standard error.
    bool save(const char16_t* path = nullptr);
    // The same; a save refused for the bounds puts that line in `said` too (empty otherwise), for
    // a program that keeps it in its own log.
    bool save(const char16_t* path, std::string* said);

    // The value of `key`; a shared empty value when there is none (nothing is added).
    const var& get(const char16_t* key) const;
    // The value of `key`; when there is none, a new entry with a copy of `def` (which a later
    // save writes).
    var& get(const char16_t* key, const var& def);
    var& operator[](const char16_t* key);
    // The text of the value; the empty text when there is none or it is no text.
    const char16_t* getS(const char16_t* key) const;
    const char16_t* getS(const char16_t* key, const char16_t* def);
    void set(const char16_t* key, const var& value);
    void set(const char16_t* key, const char16_t* text);
    // There is an entry and its value is not empty.
    bool defined(const char16_t* key) const;
    // Removes every entry whose key starts with `key` ("zav." is a whole section; "" is all).
    void remove(const char16_t* key);
    // By key, ignoring the case of ASCII letters.
    void sort();
    void clear();
    // clear() and no file name.
    void create();

    // The section names of the last load, in file order.
    uint32_t sectionCount() const { return _sections.count(); }
    const str& section(uint32_t i) const;
    const str& filename() const { return _fileName; }

private:
    iniEntry* _find(const char16_t* key) const;
    void _parse(const std::string& bytes);
    // One trimmed line; a section line changes `prefix`, the section of the keys after it.
    void _parseLine(const std::u16string& line, std::u16string& prefix);

    iniEntries _entries{256, true};
    secEntries _sections{256, true};
    str _fileName;
};

} // namespace vcore
