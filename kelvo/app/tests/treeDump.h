#pragma once

#include "kelvo/app/forward.h"

#include <string>

namespace vtest {

// A node, its attributes and its children on one line, as UTF-8:
// tag(name="value",...){child,...}. Control characters show as \r, \n, \t or \xNN.
std::string dumpTree(const xmlNode* node);
// A wide text as UTF-8 with the same escapes.
std::string shown(const char16_t* text, size_t length);

} // namespace vtest
