#pragma once

#include "platform/com/unknown.h"

#include <atomic>
#include <cstdint>

namespace vvideo {

// The COM object base of the DV library's filters, pins and enumerators: a reference count for
// interface I, which starts at 1 for the creator. The count is atomic: the graph and the
// streaming threads add and release references too.
template <class I>
class dvObj : public I {
public:
    ULONG AddRef() override { return _refs.fetch_add(1) + 1; }

    // At 0 nothing changes; the release that reaches 0 destroys the object.
    ULONG Release() override
    {
        uint32_t count = _refs.load();
        do {
            if (count == 0)
                return 0;
        } while (!_refs.compare_exchange_weak(count, count - 1));
        if (count == 1)
            delete this;
        return count - 1;
    }

    // IUnknown only: the object with one reference more.
    virtual HRESULT queryInterface(const GUID& iid, void** out)
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    virtual ~dvObj() = default;

protected:
    dvObj() = default;
    dvObj(const dvObj&) = delete;
    dvObj& operator=(const dvObj&) = delete;

private:
    std::atomic<uint32_t> _refs{1};
};

} // namespace vvideo
