#pragma once

#include "framework/core/export.h"
#include "framework/win/forward.h"
#include "framework/win/internal/ownedHandle.h"
#include "platform/types.h"

namespace vwin {

// A region of the platform, owned; an object without one is the empty region. A copy refers to
// the same region without owning it (it must not outlive the original); a moved region hands
// its ownership on, so regions are returned by value.
class V_EXPORT vRegion {
public:
    vRegion() = default;
    // A new region equal to r; none for a null r.
    vRegion(HRGN r);
    // The rectangle (0, 0, w, h).
    vRegion(int w, int h);
    // The rectangle (x, y, x + w, y + h).
    vRegion(int x, int y, int w, int h);

    // Adds the rectangle; the region is made when there is none.
    void add(int x, int y, int w, int h);
    void add(HRGN r);
    // Exclusive or with the rectangle: its parts inside the region go, those outside come in.
    void sub(int x, int y, int w, int h);
    // Keeps only what lies inside the rectangle.
    void cut(int x, int y, int w, int h);
    // Becomes the rectangle.
    void set(int x, int y, int w, int h);
    void move(int dx, int dy);
    bool ptIn(int x, int y) const;
    // The bounding box as position and size; all four -1 when there is none to be had.
    void get(int& x, int& y, int& w, int& h) const;
    void get(vRect& r) const;

    // Gives the region up; this object is empty afterwards and the caller deletes it.
    HRGN detach() { return _region.release(); }
    operator HRGN() const { return _region.get(); }

private:
    // Combines with the rectangle by `mode`; nothing without a region.
    void combineRect(int x, int y, int w, int h, int mode);

    internal::OwnedHandle<HRGN> _region;
};

} // namespace vwin
