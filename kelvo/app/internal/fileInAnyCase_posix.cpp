/*
 * Looks up a name regardless of case by reading the whole directory and keeping the smallest
 * match, because readdir() promises no order and the first hit could vary.
 */
#include "kelvo/app/internal/fileInAnyCase.h"

#include "platform/sys/osText.h"

#include <string>

#include <dirent.h>

namespace kelvo::app {

std::optional<vcore::str> fileInAnyCase(const vcore::str& path)
{
    const std::u16string whole(path.getWCStr(), path.len());
    const size_t slash = whole.find_last_of(u'/');
    // The slash stays with the directory: "a/B.txt" splits into "a/" and "B.txt", so the result is
    // joined without adding one.
    const std::u16string directory = slash == std::u16string::npos ? std::u16string() : whole.substr(0, slash + 1);
    const std::u16string leaf = slash == std::u16string::npos ? whole : whole.substr(slash + 1);
    if (leaf.empty())
        return std::nullopt;
    DIR* dir = ::opendir(directory.empty() ? "." : platform::toOsText(directory).c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::u16string> best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::u16string name = platform::fromOsText(entry->d_name);
        if (vcore::str::compareI(name.c_str(), leaf.c_str()) != 0)
            continue;
        if (!best || name < *best)
            best = name;
    }
    ::closedir(dir);
    if (!best)
        return std::nullopt;
    return vcore::str((directory + *best).c_str());
}

} // namespace kelvo::app
