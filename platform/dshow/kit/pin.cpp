// The kit's pin: what input and output pins share.

#include "platform/dshow/kit/pins.h"

#include "platform/com/oleauto.h"
#include "platform/dshow/kit/enumerators.h"

#include <algorithm>
#include <cstring>

namespace platform::dshowkit {

// Holds what both kinds of pin share: the peer, the agreed type, the list of offered types and the
// answers about them. setConnection stores a connection and Disconnect ends it; a non-null peer_
// is what counts as connected. lock_ guards the peer, the agreed type and the offered types, while
// name and direction are read without it. Subclasses decide on types in checkType and let go of
// their own transport in dropConnection.
Pin::Pin(Filter& owner, std::u16string name, PIN_DIRECTION direction)
    : owner_(owner), name_(std::move(name)), direction_(direction)
{
}

Pin::~Pin()
{
    // dropConnection cannot serve here, since the derived part is already destroyed; InputPin and
    // OutputPin release their own pointers in their destructors.
    if (peer_)
        peer_->Release();
}

HRESULT Pin::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPin) {
        *object = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    // A pin without a category hides this interface, so pinCategory falls back to GUID_NULL for
    // it.
    if (iid == IID_IKsPropertySet && category_ != GUID_NULL) {
        *object = static_cast<IKsPropertySet*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Pin::AddRef()
{
    return owner_.AddRef();
}

ULONG Pin::Release()
{
    // The filter owns the pin's memory, so a release here can end the filter and, with it, this
    // pin.
    return owner_.Release();
}

HRESULT Pin::Disconnect()
{
    IPin* peer = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!peer_)
            return S_FALSE;
        // Taking the pointer under the lock lets one of two concurrent calls do the teardown; the
        // other gets S_FALSE.
        peer = std::exchange(peer_, nullptr);
        type_.clear();
    }
    // Runs after the lock is released, as it locks lock_ itself. The peer's side is not touched:
    // it needs its own Disconnect.
    dropConnection();
    peer->Release();
    owner_.pinDisconnected(*this);
    return S_OK;
}

HRESULT Pin::ConnectedTo(IPin** peer)
{
    if (!peer)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *peer = peer_;
    if (!peer_)
        return VFW_E_NOT_CONNECTED;
    peer_->AddRef();
    return S_OK;
}

HRESULT Pin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    // Old contents are overwritten, not freed, and an unconnected pin leaves an empty record.
    std::memset(type, 0, sizeof *type);
    if (!peer_)
        return VFW_E_NOT_CONNECTED;
    return copyMediaType(*type, type_.get()) ? S_OK : E_OUTOFMEMORY;
}

HRESULT Pin::QueryPinInfo(PIN_INFO* info)
{
    if (!info)
        return E_POINTER;
    std::memset(info, 0, sizeof *info);
    info->pFilter = &owner_;
    owner_.AddRef();
    info->dir = direction_;
    const size_t n = std::min<size_t>(name_.size(), MAX_PIN_NAME - 1);
    std::copy(name_.begin(), name_.begin() + n, info->achName);
    return S_OK;
}

HRESULT Pin::QueryDirection(PIN_DIRECTION* direction)
{
    if (!direction)
        return E_POINTER;
    *direction = direction_;
    return S_OK;
}

HRESULT Pin::QueryId(LPWSTR* id)
{
    if (!id)
        return E_POINTER;
    // Room for the terminator too: a name of three characters takes (3 + 1) * 2 = 8 bytes, which
    // the caller frees with CoTaskMemFree.
    const size_t bytes = (name_.size() + 1) * sizeof(char16_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id)
        return E_OUTOFMEMORY;
    std::memcpy(*id, name_.c_str(), bytes);
    return S_OK;
}

HRESULT Pin::QueryAccept(const AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    return checkType(*type) == S_OK ? S_OK : S_FALSE;
}

HRESULT Pin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (!types)
        return E_POINTER;
    *types = TypeList::make(this->types());
    return *types ? S_OK : E_OUTOFMEMORY;
}

HRESULT Pin::QueryInternalConnections(IPin**, ULONG*)
{
    return E_NOTIMPL;
}

HRESULT Pin::EndOfStream()
{
    return S_OK;
}

HRESULT Pin::BeginFlush()
{
    return S_OK;
}

HRESULT Pin::EndFlush()
{
    return S_OK;
}

HRESULT Pin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double)
{
    return S_OK;
}

HRESULT Pin::Set(REFGUID, DWORD, void*, DWORD, void*, DWORD)
{
    return E_PROP_ID_UNSUPPORTED;
}

HRESULT Pin::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataSize, DWORD* returned)
{
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (!data || !returned)
        return E_POINTER;
    if (dataSize < sizeof(GUID))
        return E_UNEXPECTED;
    std::memcpy(data, &category_, sizeof(GUID));
    *returned = sizeof(GUID);
    return S_OK;
}

HRESULT Pin::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (support)
        *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

void Pin::setTypes(std::vector<MediaType> types)
{
    std::lock_guard<std::mutex> guard(lock_);
    types_ = std::move(types);
}

std::vector<MediaType> Pin::types() const
{
    std::lock_guard<std::mutex> guard(lock_);
    // A copy, so callers can go through it while setTypes replaces the list.
    return types_;
}

bool Pin::connected() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return peer_ != nullptr;
}

ComPtr<IPin> Pin::peer() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return ComPtr<IPin>::ref(peer_);
}

MediaType Pin::connectionType() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return type_;
}

void Pin::setConnection(IPin* peer, const AM_MEDIA_TYPE& type)
{
    // This reference keeps the peer's filter alive when the peer is a kit pin. Two connected kit
    // filters therefore hold each other until they are disconnected.
    peer->AddRef();
    IPin* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        old = std::exchange(peer_, peer);
        type_ = MediaType(type);
    }
    if (old)
        old->Release();
}

} // namespace platform::dshowkit
