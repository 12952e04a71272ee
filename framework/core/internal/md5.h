#pragma once

#include <cstddef>
#include <cstdint>

namespace vcore::internal {

// The MD5 message digest (RFC 1321) of `n` bytes.
void md5(const unsigned char* data, size_t n, unsigned char digest[16]);

} // namespace vcore::internal
