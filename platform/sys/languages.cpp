/*
 * Turns POSIX locale names into language ids. The two public functions differ only in where the
 * name comes from: the user's from the environment, the system's from its settings files. Both
 * pass it to one parser, which keeps the leading letters and looks them up in a fixed table.
 * Nothing is cached, so a changed variable or file shows on the next call.
 */
#include "platform/sys/languages.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

struct Language {
    const char* code; // ISO 639
    WORD primary;
};

// Several codes may share one id, as nb, nn and no share 0x14, so an id cannot be turned back into
// a single code.
constexpr Language kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
    {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16},
    {"rm", 0x17}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sr", 0x1A}, {"bs", 0x1A},
    {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"ur", 0x20},
    {"id", 0x21}, {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26},
    {"lt", 0x27}, {"tg", 0x28}, {"fa", 0x29}, {"vi", 0x2A}, {"hy", 0x2B}, {"az", 0x2C},
    {"eu", 0x2D}, {"mk", 0x2F}, {"af", 0x36}, {"ka", 0x37}, {"fo", 0x38}, {"hi", 0x39},
    {"mt", 0x3A}, {"ga", 0x3C}, {"ms", 0x3E}, {"kk", 0x3F}, {"ky", 0x40}, {"sw", 0x41},
    {"tk", 0x42}, {"uz", 0x43}, {"tt", 0x44}, {"bn", 0x45}, {"mn", 0x50}, {"cy", 0x52},
    {"gl", 0x56}, {"fy", 0x62}, {"lb", 0x6E},
};

// A locale name: language[_territory][.codeset][@modifier].
LANGID fromLocaleName(const std::string& name)
{
    // Tested first because "C" would otherwise be read as the code "c", which the table lacks, and
    // end as neutral.
    if (name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0)
        return MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
    std::string code;
    // Reading stops at the first non-letter: "pt_BR.UTF-8" leaves "pt", whose 0x16 gives the id
    // 0x0416.
    for (char c : name) {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            break;
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const Language& l : kLanguages)
        if (code == l.code)
            return MAKELANGID(l.primary, SUBLANG_DEFAULT);
    return MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
}

// An environment variable set to the empty text counts as not set.
const char* environment(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// LANG=value or LANG="value" in a settings file of the system; empty when it has none.
std::string langOfFile(const char* path)
{
    std::ifstream in(path);
    std::string line;
    std::string value;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        // The "=" is part of the match, so a LANGUAGE= line is passed over.
        if (start == std::string::npos || line.compare(start, 5, "LANG=") != 0)
            continue;
        // The loop reads on after a match, so the last LANG line wins.
        value = line.substr(start + 5);
        // Trimmed before the quotes are looked at, since a trailing blank or carriage return would
        // hide the closing one.
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
            value.pop_back();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
    }
    return value;
}

} // namespace

LANGID GetUserDefaultLangID()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = environment(name))
            return fromLocaleName(v);
    return fromLocaleName("C");
}

LANGID GetSystemDefaultLangID()
{
    for (const char* path : {"/etc/default/locale", "/etc/locale.conf"}) {
        const std::string lang = langOfFile(path);
        if (!lang.empty())
            return fromLocaleName(lang);
    }
    return fromLocaleName("C");
}
