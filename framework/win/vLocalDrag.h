#pragma once

#include "framework/core/export.h"
#include "platform/com/dataObject.h"

namespace vwin {

// A drag this process runs now: its starter holds one of these for the length of the drag, so a
// drop target can tell the process's own data objects from those of other programs. Object
// pointers travel only inside such drags, as an address means nothing in another process.
class V_EXPORT vLocalDrag {
public:
    // `data` is borrowed for the guard's life.
    explicit vLocalDrag(IDataObject* data);
    ~vLocalDrag();
    vLocalDrag(const vLocalDrag&) = delete;
    vLocalDrag& operator=(const vLocalDrag&) = delete;

    // The object (any of its interfaces) is the data object of a drag of this process.
    static bool running(IUnknown* data);

private:
    IUnknown* _identity = nullptr; // the object's IUnknown, its COM identity
};

} // namespace vwin
