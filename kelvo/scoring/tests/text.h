#pragma once

#include "framework/core/alist.h"
#include "framework/core/str.h"

#include <cstdint>
#include <string>
#include <vector>

// The scoring tests compare texts as std::u16string, so that a failure prints them.
namespace vtest {

inline std::u16string text(const vcore::str& s)
{
    return std::u16string(s.getWCStr(), s.len());
}

inline std::vector<std::u16string> texts(const vcore::alist<vcore::str>& list)
{
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < list.count(); ++i)
        out.push_back(text(*list[i]));
    return out;
}

} // namespace vtest
