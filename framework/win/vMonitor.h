#pragma once

#include "framework/core/export.h"
#include "framework/win/vPainter.h"

#include <cstdint>

namespace vwin {

// A painter on the whole of a secondary display, for machines with several screens: the first
// display that is neither primary nor mirroring, or the one "forcemonitor.txt" beside the
// program names. Without one it has no context and draws nothing.
class V_EXPORT vMonitor : public vPainter {
public:
    // The argument is not consulted: the display is chosen as described above.
    explicit vMonitor(int n = 0);
    // Shares the context without owning it (it must not outlive the original), as a painter's
    // copy does.
    vMonitor(const vMonitor& other);
    vMonitor& operator=(const vMonitor& other);
    ~vMonitor() override;

    // The number of monitors of the desktop.
    static int count();
    // The whole display in the 0x00RRGGBB colour; nothing without a context.
    void clear(uint32_t color);
    // The number of the display device drawn on; -1 when none was taken.
    int index() const { return _index; }

private:
    int _index = -1;
};

} // namespace vwin
