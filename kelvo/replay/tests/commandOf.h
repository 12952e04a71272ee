#pragma once

#include "kelvo/app/uiCmd.h"

#include <vector>

namespace vtest {

// A command of the given words: the name, then each argument as given (blanks kept).
inline uiCmd commandOf(const std::vector<const char16_t*>& words)
{
    uiCmd cmd{vcore::str(words.empty() ? u"" : words.front())};
    for (size_t i = 1; i < words.size(); ++i)
        cmd.addArg(words[i]);
    return cmd;
}

} // namespace vtest
