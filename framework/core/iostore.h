#pragma once

#include "framework/core/export.h"
#include "framework/core/iobase.h"
#include "platform/com/stream.h"

#include <cstdint>

namespace vcore {

// A seekable stream: a position and a length over iobase, and a COM IStream face so that COM
// code can read and write it.
//
// The IStream face counts references like every COM object: QueryInterface and AddRef add
// one, and the Release that brings the count to 0 deletes the object. Only a store made with
// new may be handed to COM code; a Release at a count of 0 does nothing.
class V_EXPORT iostore : public iobase, public IStream {
public:
    iostore(const char16_t* name = nullptr);
    // A copy is a new COM object: its count starts at 0.
    iostore(const iostore& other);
    iostore& operator=(const iostore& other);
    ~iostore() override;

    uint64_t pos() const { return _position; }
    uint64_t len() const { return _length; }
    bool isEOF() const { return _position >= _length; }

    uint64_t remain() override;
    // From the start.
    bool copyTo(iobase& target) override;
    virtual bool seek(uint64_t position) = 0;
    // Advances the position; the length follows when it is passed.
    virtual void _addPos(uint64_t n);
    // Every backslash of the name becomes '/'.
    virtual void _normAddr();

    // IUnknown, ISequentialStream and IStream.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Read(void* data, ULONG size, ULONG* read) override;
    HRESULT Write(const void* data, ULONG size, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER size) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                   ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) override;
    // Type stream, size = the length, every time = now; no name.
    HRESULT Stat(STATSTG* stat, DWORD flags) override;
    HRESULT Clone(IStream** copy) override;

protected:
    uint64_t _length = 0;
    uint64_t _position = 0;

private:
    volatile LONG _refs = 0;
};

} // namespace vcore
