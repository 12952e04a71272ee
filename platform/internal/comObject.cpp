// Helpers shared by the stand-in's COM objects.

#include "platform/internal/comObject.h"

#include "platform/com/oleauto.h"

#include <cstring>

namespace platform::internal {

LPOLESTR taskText(const std::u16string& text)
{
    // Room for the terminator too: "abc" takes 8 bytes and an empty text 2, so null comes back
    // just when the allocation fails.
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (out)
        std::memcpy(out, text.c_str(), bytes);
    return out;
}

std::u16string lowerAscii(std::u16string text)
{
    // Letters beyond A to Z, accented ones included, stay unchanged.
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    return text;
}

} // namespace platform::internal
