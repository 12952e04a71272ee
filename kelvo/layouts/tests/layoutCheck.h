#pragma once

// The check of a layout file against what the client's code reads and sends: it lists every fault
// found, in words, so a test shows them all at once.

#include <string>
#include <vector>

namespace kelvo::layouts {

enum class Role { Judge, Expert, Other };

// The faults of the layout in the file (a path), or of the layout text itself.
std::vector<std::string> checkLayoutFile(const std::string& path, Role role);
std::vector<std::string> checkLayoutText(const std::string& text, Role role);

} // namespace kelvo::layouts
