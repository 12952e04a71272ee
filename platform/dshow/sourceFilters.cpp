// The readers of source files.

#include "platform/dshow/internal/sourceFilters.h"

#include "platform/dshow/errors.h"
#include "platform/internal/systemClasses.h"

#include <vector>

namespace platform::dshow {

namespace {

std::vector<SourceReader>& readers()
{
    // Filled while the class table fills, read afterwards; never destroyed.
    static auto* r = new std::vector<SourceReader>;
    return *r;
}

} // namespace

void addSourceReader(SourceReader reader)
{
    readers().push_back(reader);
}

HRESULT openSourceFilter(LPCWSTR file, IBaseFilter** filter)
{
    *filter = nullptr;
    platform::internal::ensureSystemClasses();
    for (SourceReader read : readers()) {
        const HRESULT hr = read(file, filter);
        if (hr == S_OK && *filter)
            return S_OK;
        if (FAILED(hr))
            return hr;
    }
    return VFW_E_UNSUPPORTED_STREAM;
}

} // namespace platform::dshow
