#pragma once

// Stream URLs as they may appear in a log: a password given in the URL never does.

#include <string>

namespace rtspUrl {

// "rtsp://user:secret@host/path" -> "rtsp://user:****@host/path"; a URL without a password
// comes back unchanged.
std::string masked(const std::string& url);

// `text` with every occurrence of the password of `url` replaced by "****": for messages of
// other components that may quote the URL.
std::string withoutPassword(const std::string& text, const std::string& url);

} // namespace rtspUrl
