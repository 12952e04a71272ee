#include "strelka/recordingFileName.h"

#include "platform/sys/osText.h"

namespace recordingFileName {

bool hasH264Extension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return name.compare(dot == std::string::npos ? 0 : dot + 1, std::string::npos, "h264") == 0;
}

std::string indexFileName(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return (dot == std::string::npos ? std::string() : name.substr(0, dot + 1)) + "idx";
}

std::string osPath(const std::string& name)
{
    std::u16string wide;
    wide.reserve(name.size());
    for (unsigned char c : name)
        wide += static_cast<char16_t>(c);
    return platform::toOsText(wide);
}

} // namespace recordingFileName
