/*
 * Adds a position and a length to the stream and lets COM code use it through IStream. Read, Write
 * and Seek forward to the virtual read(), write() and seek() of the derived store, and _addPos
 * keeps the length from falling behind the position. The reference count serves the COM side alone
 * and decides in Release when the object deletes itself.
 */
#include "framework/core/iostore.h"

#include "platform/sys/interlocked.h"

#include <cstring>

namespace vcore {

iostore::iostore(const char16_t* name) : iobase(name) {}

iostore::iostore(const iostore& other)
    : vObject(other), iobase(other), IStream(), _length(other._length), _position(other._position)
{
}

iostore& iostore::operator=(const iostore& other)
{
    if (this != &other) {
        // _refs is not assigned: the references counted there are held on this object, whatever
        // its contents.
        iobase::operator=(other);
        _length = other._length;
        _position = other._position;
    }
    return *this;
}

iostore::~iostore() = default;

uint64_t iostore::remain()
{
    // The comparison keeps the unsigned subtraction from wrapping: position 12 in a length of 10
    // gives 0, not a huge number.
    return _position < _length ? _length - _position : 0;
}

bool iostore::copyTo(iobase& target)
{
    seek(0);
    return iobase::copyTo(target);
}

void iostore::_addPos(uint64_t n)
{
    // With position 8, length 10 and n 5 both end at 13; with n 1 only the position moves, to 9.
    _position += n;
    if (_position > _length)
        _length = _position;
}

void iostore::_normAddr()
{
    char16_t* p = _name.getWStr();
    for (uint32_t i = 0; i < _name.len(); ++i)
        if (p[i] == u'\\')
            p[i] = u'/';
    _name.updateWStr(_name.len());
}

HRESULT iostore::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
        *object = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG iostore::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&_refs));
}

ULONG iostore::Release()
{
    // A store nobody counted (on the stack, or a member) is never deleted from here.
    LONG seen = _refs;
    for (;;) {
        if (seen == 0)
            return 0;
        // The decrement is stored only if the count is still the one seen; otherwise the loop
        // retries with the value found. A plain decrement could take a count of 0 to -1.
        const LONG found = InterlockedCompareExchange(&_refs, seen - 1, seen);
        if (found == seen)
            break;
        seen = found;
    }
    // seen - 1 is the value this call stored, so of several threads releasing at once only the one
    // that reached 0 deletes.
    if (seen - 1 == 0) {
        delete this;
        return 0;
    }
    return static_cast<ULONG>(seen - 1);
}

HRESULT iostore::Read(void* data, ULONG size, ULONG* read)
{
    uint32_t done = 0;
    const bool ok = this->read(data, size, &done);
    if (read)
        *read = done;
    return ok ? S_OK : S_FALSE;
}

HRESULT iostore::Write(const void* data, ULONG size, ULONG* written)
{
    uint32_t done = 0;
    const bool ok = write(data, size, &done);
    if (written)
        *written = done;
    return ok ? S_OK : S_FALSE;
}

HRESULT iostore::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    int64_t base = 0;
    if (origin == STREAM_SEEK_CUR)
        base = static_cast<int64_t>(_position);
    else if (origin == STREAM_SEEK_END)
        base = static_cast<int64_t>(_length);
    // Counting from the end, length 100 and a move of -10 give 90. An origin that is neither
    // current nor end counts from 0.
    const int64_t target = base + move.QuadPart;
    // A position before the start does not exist; it must not become a huge one.
    if (target < 0 || !seek(static_cast<uint64_t>(target)))
        return STG_E_INVALIDFUNCTION;
    if (newPosition)
        newPosition->QuadPart = _position;
    return S_OK;
}

HRESULT iostore::SetSize(ULARGE_INTEGER)
{
    return E_NOTIMPL;
}

HRESULT iostore::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*)
{
    return E_NOTIMPL;
}

HRESULT iostore::Commit(DWORD)
{
    return E_NOTIMPL;
}

HRESULT iostore::Revert()
{
    return E_NOTIMPL;
}

HRESULT iostore::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT iostore::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT iostore::Stat(STATSTG* stat, DWORD)
{
    if (!stat)
        return STG_E_INVALIDPOINTER;
    std::memset(stat, 0, sizeof *stat);
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = _length;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    stat->mtime = stat->ctime = stat->atime = now;
    return S_OK;
}

HRESULT iostore::Clone(IStream**)
{
    return E_NOTIMPL;
}

} // namespace vcore
