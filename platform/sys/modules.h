#pragma once

// Built-in modules: system libraries that this stand-in provides itself, so that loading them
// by name needs no file on disk. The framework's library loader asks here first: a name that is
// a built-in module gives its handle, and its functions are looked up here by name.
//
// Built in: "msimg32.dll" with AlphaBlend and TransparentBlt (platform/gdi/blit.h).
//
// A name matches regardless of ASCII case, with or without the ".dll" ending; a name with a path
// in it names a file, never a built-in module.

#include "platform/export.h"
#include "platform/types.h"

namespace platform {

// The module's handle, or null when the name is not a built-in module. The handle stays valid
// for the life of the process and needs no freeing.
PLATFORM_API HMODULE builtinModule(const char16_t* name);
// Whether the handle is one that builtinModule gave.
PLATFORM_API bool isBuiltinModule(HMODULE module);
// The function of that name in a built-in module, or null.
PLATFORM_API void* builtinProcedure(HMODULE module, const char* name);

} // namespace platform
