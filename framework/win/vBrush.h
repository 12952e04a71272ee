#pragma once

#include "framework/core/export.h"
#include "framework/win/internal/ownedHandle.h"
#include "platform/types.h"

#include <cstdint>

namespace vwin {

// A brush of the platform, owned. A copy refers to the same brush without owning it (it must
// not outlive the original); a moved brush hands its ownership on.
class V_EXPORT vBrush {
public:
    // Solid, colour 0x00RRGGBB.
    vBrush(uint32_t color = 0);
    // Hatched with the platform's hatch style number.
    vBrush(uint32_t color, int hatch);

    // Becomes a solid brush.
    void setColor(uint32_t color);

    operator HBRUSH() const { return _brush.get(); }

private:
    internal::OwnedHandle<HBRUSH> _brush;
};

} // namespace vwin
