#pragma once

// The kit's pins. A pin belongs to a kit filter and counts its references with it.

#include "platform/dshow/kit/filter.h"
#include "platform/dshow/kit/mediaType.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace platform::dshowkit {

class Pin : public IPin, public IKsPropertySet {
public:
    Pin(Filter& owner, std::u16string name, PIN_DIRECTION direction);
    virtual ~Pin();
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

    // IKsPropertySet only for a pin with a category.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** peer) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT QueryId(LPWSTR* id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
    // The types the pin offers.
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // Read-only: only the pin category (AMPROPSETID_Pin) is known.
    HRESULT Set(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD dataSize) override;
    HRESULT Get(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD dataSize,
                DWORD* returned) override;
    HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // Whether the pin would connect with the type (the filter's check).
    virtual HRESULT checkType(const AM_MEDIA_TYPE& type) = 0;

    Filter& owner() const { return owner_; }
    const std::u16string& name() const { return name_; }
    PIN_DIRECTION direction() const { return direction_; }
    // The types the pin offers, in its order of preference. Set them while unconnected.
    void setTypes(std::vector<MediaType> types);
    std::vector<MediaType> types() const;
    void setCategory(const GUID& category) { category_ = category; }
    const GUID& category() const { return category_; }
    bool connected() const;
    ComPtr<IPin> peer() const;
    MediaType connectionType() const;

protected:
    // After the connection was dropped: the derived pin lets go of its part.
    virtual void dropConnection() {}
    // Records a connection made with `peer` (one reference taken) and `type`.
    void setConnection(IPin* peer, const AM_MEDIA_TYPE& type);

    mutable std::mutex lock_;

private:
    Filter& owner_;
    const std::u16string name_;
    const PIN_DIRECTION direction_;
    GUID category_ = GUID_NULL;
    std::vector<MediaType> types_;
    IPin* peer_ = nullptr; // one reference while connected
    MediaType type_;
};

// An input pin: receives connections and samples and hands them to its filter.
class InputPin final : public Pin, public IMemInputPin {
public:
    InputPin(Filter& owner, std::u16string name);
    ~InputPin() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return Pin::AddRef(); }
    ULONG Release() override { return Pin::Release(); }

    // Input pins are connected to: E_UNEXPECTED.
    HRESULT Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    // The upstream pin brings its own allocator: VFW_E_NO_ALLOCATOR.
    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    // VFW_E_WRONG_STATE while the filter is stopped, S_FALSE while flushing.
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
    HRESULT ReceiveCanBlock() override;

    HRESULT checkType(const AM_MEDIA_TYPE& type) override;

protected:
    void dropConnection() override;

private:
    IMemAllocator* allocator_ = nullptr; // the upstream allocator, one reference
    std::atomic<bool> flushing_{false};
};

// An output pin: connects to an input pin, sets up the allocator and delivers samples.
class OutputPin final : public Pin {
public:
    OutputPin(Filter& owner, std::u16string name);
    ~OutputPin() override;

    // Tries the proposed type (a complete one alone; a partial one as a filter on the rest),
    // then the pin's own types, then the receiver's; the first the receiver takes connects.
    // Then it takes the receiver's allocator, or a memory allocator of its own, and tells the
    // receiver. VFW_E_NO_ACCEPTABLE_TYPES when no type was taken.
    HRESULT Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;

    HRESULT checkType(const AM_MEDIA_TYPE& type) override;

    // The buffers asked of the allocator at connection: `count` of `size` bytes (0: the
    // connection type's sample size, or 4096 when that is 0).
    void setBuffers(LONG count, LONG size);
    // Commit and decommit the allocator, with the filter's state.
    void active();
    void inactive();
    // A free sample, blocking until one is unless `flags` hold AM_GBF_NOWAIT;
    // VFW_E_NOT_CONNECTED when unconnected.
    HRESULT getBuffer(IMediaSample** sample, DWORD flags = 0);
    // To the receiver's sample input; the caller keeps its reference.
    HRESULT deliver(IMediaSample* sample);
    HRESULT deliverEndOfStream();

protected:
    void dropConnection() override;

private:
    HRESULT tryConnect(IPin* receiver, const AM_MEDIA_TYPE& type);
    HRESULT setUpAllocator(IPin* receiver);

    IMemInputPin* input_ = nullptr;      // the receiver's sample input, one reference
    IMemAllocator* allocator_ = nullptr; // one reference
    LONG buffers_ = 4;
    LONG bufferSize_ = 0;
};

} // namespace platform::dshowkit
