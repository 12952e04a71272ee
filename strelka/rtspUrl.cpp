#include "strelka/rtspUrl.h"

#include <utility>

namespace rtspUrl {

namespace {

// Where the password lies in the URL: [begin, end), empty when it has none.
std::pair<size_t, size_t> passwordSpan(const std::string& url)
{
    const size_t scheme = url.find("://");
    const size_t authorityBegin = scheme == std::string::npos ? 0 : scheme + 3;
    size_t authorityEnd = url.find_first_of("/?#", authorityBegin);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();
    if (authorityEnd == authorityBegin)
        return {0, 0};
    // The last '@' ends the user information: a password may itself hold an '@'.
    const size_t at = url.rfind('@', authorityEnd - 1);
    if (at == std::string::npos || at < authorityBegin)
        return {0, 0};
    const size_t colon = url.find(':', authorityBegin);
    if (colon == std::string::npos || colon > at)
        return {0, 0};
    return {colon + 1, at};
}

} // namespace

std::string masked(const std::string& url)
{
    const auto span = passwordSpan(url);
    if (span.first == span.second && span.first == 0)
        return url;
    return url.substr(0, span.first) + "****" + url.substr(span.second);
}

std::string withoutPassword(const std::string& text, const std::string& url)
{
    const auto span = passwordSpan(url);
    if (span.second <= span.first)
        return text;
    const std::string password = url.substr(span.first, span.second - span.first);
    std::string result = text;
    for (size_t at = result.find(password); at != std::string::npos;
         at = result.find(password, at + 4))
        result.replace(at, password.size(), "****");
    return result;
}

} // namespace rtspUrl
