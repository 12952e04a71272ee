#pragma once

#include "framework/core/export.h"
#include "platform/types.h"

namespace vwin {

// An icon or bitmap of the program's resources. Not owned: they are loaded shared and stay for
// the life of the program, so copies are free and nothing is destroyed.
class V_EXPORT vIcon {
public:
    vIcon() = default;
    // The program's icon resource `id` at the system's icon size.
    explicit vIcon(int id);
    vIcon(HICON icon) : _handle(icon) {}

    // The program's icon or bitmap resource `id` at w x h (0: its own or the default size, as
    // the load flags say), loaded shared; true when loaded.
    bool load(int id, int w, int h, int flags);
    bool loadBitmap(int id, int w, int h, int flags);

    HANDLE handle() const { return _handle; }
    operator HICON() const { return static_cast<HICON>(_handle); }
    operator HBITMAP() const { return static_cast<HBITMAP>(_handle); }

private:
    HANDLE _handle = nullptr;
};

} // namespace vwin
