#pragma once

#include "framework/core/str.h"

// An event passed down the layout tree to lay it out again: "builded" at an element's end tag,
// "completed" once for the whole tree, "resized", "moved", and the empty name for a plain
// refresh. Names are compared without regard to case.
class uiUpdate : public vcore::str {
public:
    explicit uiUpdate(const char16_t* name = u"") : vcore::str(name) {}
};
