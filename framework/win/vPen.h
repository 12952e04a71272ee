#pragma once

#include "framework/core/export.h"
#include "framework/win/internal/ownedHandle.h"
#include "platform/types.h"

#include <cstdint>

namespace vwin {

// A pen of the platform, owned. A copy refers to the same pen without owning it (it must not
// outlive the original); a moved pen hands its ownership on.
class V_EXPORT vPen {
public:
    // Colour 0x00RRGGBB; style is the platform's pen style number.
    vPen(uint32_t color = 0, int width = 1, int style = 0);

    // A solid pen one pixel wide: width and style are not kept.
    void setColor(uint32_t color);

    operator HPEN() const { return _pen.get(); }

private:
    internal::OwnedHandle<HPEN> _pen;
};

} // namespace vwin
