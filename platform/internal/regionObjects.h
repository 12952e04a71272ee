#pragma once

// The seam between the window system and region objects: the window system takes regions given
// to its calls (RedrawWindow, window regions) as rectangle lists and hands update areas back.

#include "platform/internal/rectList.h"
#include "platform/types.h"

#include <optional>

namespace platform::internal {

// The region's pixels as non-overlapping rectangles; nullopt for a handle that is no region.
std::optional<RectList> regionRects(HRGN region);
// Makes the region hold exactly these rectangles; false for a handle that is no region.
bool setRegionRects(HRGN region, const RectList& rects);

} // namespace platform::internal
