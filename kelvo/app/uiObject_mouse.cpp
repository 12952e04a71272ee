#include "kelvo/app/uiObject.h"

#include "kelvo/app/internal/numbers.h"

// An object sees a pointer event before its children, and a child on top before the ones below.
bool uiObject::mouse(int px, int py, int type, int buttons)
{
    const bool inside = contains(px, py);
    const int nowActive = inside && buttons != 0 ? 1 : 0;
    const bool activeChanged = nowActive != active;
    if (activeChanged) {
        active = nowActive;
        notify(inside ? u"focus in" : u"focus out", this);
    }

    bool handled = false;
    if (inside || activeChanged) {
        // A box without width or height has no fractions; its object gets 0.
        const float fx = width != 0 ? kelvo::app::toFloat((px - x) / width) : 0.0f;
        const float fy = height != 0 ? kelvo::app::toFloat((py - y) / height) : 0.0f;
        if (onMouse(fx, fy, type, buttons)) {
            handled = true;
            if (type == 2) {
                pressed = true;
            } else if (type == 3) {
                const bool wasPressed = pressed;
                pressed = false;
                if (wasPressed)
                    notify(u"clicked", this);
            }
        }
        if (activeChanged)
            invalidate();
    }

    if (!handled) {
        for (uint32_t i = children.count(); i-- > 0;) {
            auto* child = dynamic_cast<uiObject*>(children[i]);
            if (child && child->isVisible() && child->mouse(px, py, type, buttons)) {
                handled = true;
                break;
            }
        }
    }
    if (type == 3)
        pressed = false;
    return handled;
}
