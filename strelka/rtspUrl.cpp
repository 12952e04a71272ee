#include "strelka/rtspUrl.h"

namespace rtspUrl {

std::string masked(const std::string& url)
{
    const size_t scheme = url.find("://");
    const size_t authorityBegin = scheme == std::string::npos ? 0 : scheme + 3;
    size_t authorityEnd = url.find_first_of("/?#", authorityBegin);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();
    // The last '@' ends the user information: a password may itself hold an '@'.
    const size_t at = url.rfind('@', authorityEnd - 1);
    if (at == std::string::npos || at < authorityBegin || authorityEnd == authorityBegin)
        return url;
    const size_t colon = url.find(':', authorityBegin);
    if (colon == std::string::npos || colon > at)
        return url;
    return url.substr(0, colon + 1) + "****" + url.substr(at);
}

} // namespace rtspUrl
