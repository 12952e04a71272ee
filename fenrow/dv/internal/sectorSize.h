#pragma once

// The sector size of the volume that holds a file, which every unbuffered transfer keeps to.

#include <cstdint>
#include <optional>

namespace vvideo::internal {

// `name`: an 8-bit file name, relative or absolute. The file's own folder stands for the root
// of its drive: a volume here has no drive letter. nullopt when the folder cannot be reached.
std::optional<uint32_t> sectorSizeOf(const char* name);

} // namespace vvideo::internal
