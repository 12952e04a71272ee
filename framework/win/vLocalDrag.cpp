#include "framework/win/vLocalDrag.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vwin {

namespace {

struct Drags {
    std::mutex lock;
    std::vector<IUnknown*> identities;
};

Drags& drags()
{
    // Never destroyed: a drag may end while the process exits.
    static Drags* d = new Drags;
    return *d;
}

// The object's IUnknown, without a reference kept: two interfaces of one object answer the same.
IUnknown* identityOf(IUnknown* object)
{
    if (!object)
        return nullptr;
    IUnknown* identity = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity)
        return nullptr;
    identity->Release();
    return identity;
}

} // namespace

vLocalDrag::vLocalDrag(IDataObject* data) : _identity(identityOf(data))
{
    if (!_identity)
        return;
    std::lock_guard<std::mutex> guard(drags().lock);
    drags().identities.push_back(_identity);
}

vLocalDrag::~vLocalDrag()
{
    if (!_identity)
        return;
    std::lock_guard<std::mutex> guard(drags().lock);
    auto& ids = drags().identities;
    auto it = std::find(ids.begin(), ids.end(), _identity);
    if (it != ids.end())
        ids.erase(it);
}

bool vLocalDrag::running(IUnknown* data)
{
    IUnknown* identity = identityOf(data);
    if (!identity)
        return false;
    std::lock_guard<std::mutex> guard(drags().lock);
    const auto& ids = drags().identities;
    return std::find(ids.begin(), ids.end(), identity) != ids.end();
}

} // namespace vwin
