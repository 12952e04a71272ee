#pragma once

#include "framework/core/alist.h"
#include "framework/core/export.h"
#include "platform/com/dataObject.h"

#include <atomic>

namespace vwin {

// A list of format descriptors handed out as an enumerator: it owns its records and lives as
// long as someone holds a reference; created with one reference, for the caller that asked.
class V_EXPORT vEnumFormat : public IEnumFORMATETC, public vcore::alist<FORMATETC> {
public:
    vEnumFormat() : vcore::alist<FORMATETC>(4, true) {}

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumFORMATETC** copy) override;

protected:
    virtual ~vEnumFormat() = default;

private:
    std::atomic<ULONG> _refs{1};
    uint32_t _position = 0;
};

} // namespace vwin
