// Screens and the metrics derived from them.

#include "platform/gdi/icons.h"
#include "platform/user/internal/frameMetrics.h"
#include "platform/user/internal/windowSystem.h"

#include <algorithm>

namespace platform::user {

// Answers metric queries from two sources: the screen list, fetched again on each call, and
// constants for frames, scroll bars and icons. The first screen in the list counts as the primary
// one, so the list must hold at least one screen when either rectangle is asked for.
// GetSystemMetrics takes its screen sizes from the same list.
RECT primaryScreenRect()
{
    return screenList().front().bounds;
}

RECT primaryWorkArea()
{
    return screenList().front().workArea;
}

} // namespace platform::user

using namespace platform::user;

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN: {
        const RECT r = primaryScreenRect();
        return r.right - r.left;
    }
    case SM_CYSCREEN: {
        const RECT r = primaryScreenRect();
        return r.bottom - r.top;
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return kScrollBar;
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
        return kScrollArrow;
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return kMinThumb;
    case SM_CYCAPTION:
        return kCaption;
    case SM_CYSMCAPTION:
        return kSmallCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return kSizingFrame;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return kEdge;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXICON:
    case SM_CYICON:
        return kIconSide;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return kSmallIconSide;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: {
        // The box around all screens can start below zero: with screens spanning 0 to 1920 and
        // -1280 to 0 across, the left edge is -1280 and the width 3200. Starting from the primary
        // screen is harmless, as a union with itself changes nothing.
        RECT all = primaryScreenRect();
        for (const platform::backend::Screen& s : screenList())
            all = platform::internal::rectUnion(all, s.bounds);
        switch (index) {
        case SM_XVIRTUALSCREEN:
            return all.left;
        case SM_YVIRTUALSCREEN:
            return all.top;
        case SM_CXVIRTUALSCREEN:
            return all.right - all.left;
        default:
            return all.bottom - all.top;
        }
    }
    case SM_CMONITORS:
        // Extra screens set through setExtraScreens count too.
        return static_cast<int>(screenList().size());
    default:
        return 0;
    }
}
