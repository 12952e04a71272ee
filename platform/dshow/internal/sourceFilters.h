#pragma once

// The source filters of files: AddSourceFilter asks the readers the platform's areas register,
// in their order, until one takes the file.

#include "platform/dshow/filters.h"

#include <string>

namespace platform::dshow {

// Makes a source filter for `file` (one reference for the caller) when it reads that kind of
// file: S_OK; S_FALSE when the file is of another kind; a failure when it is of this kind but
// cannot be read.
using SourceReader = HRESULT (*)(LPCWSTR file, IBaseFilter** filter);

// Adds a reader for the life of the process. Call from addSystemClasses.
void addSourceReader(SourceReader reader);

// The first reader that takes the file; VFW_E_UNSUPPORTED_STREAM when none does.
HRESULT openSourceFilter(LPCWSTR file, IBaseFilter** filter);

} // namespace platform::dshow
