/*
 * Builds a DirectShow filter graph, puts filters and capture devices into it and joins their pins.
 * init creates the graph and must come first, because adding, connecting and rendering go through
 * the pointer it stores; done gives the interfaces up again. Devices are found through the system
 * device enumerator, which addFriendly, addSource and sourceCount walk with the same two helpers.
 * Pins looked up along the way are released before a method returns, while a filter or interface
 * that a find method answers belongs to the caller.
 */
#include "framework/win/com_fg.h"

#include "framework/core/str.h"
#include "framework/core/wtext.h"
#include "framework/win/com_.h"
#include "framework/win/com_filter.h"
#include "platform/com/apartment.h"
#include "platform/com/classes.h"
#include "platform/com/moniker.h"
#include "platform/dshow/devices.h"
#include "platform/sys/kernel.h"
#include "platform/user/messages.h"

#include <initializer_list>

namespace vwin {

namespace {

// The characters that put a device's name after "input".
constexpr char16_t kNameMarks[] = u":=?-_'#";

// Case does not matter: "input0" and "INPUT:cam" both count. A source text that begins this way is
// a device to addSource, not a file.
bool startsWithInput(const char16_t* text)
{
    return text && vcore::wtext::compareNI(text, u"input", 5) == 0;
}

// `text` lower-cased (ASCII letters only).
vcore::str lowered(const char16_t* text)
{
    vcore::str out(text ? text : u"");
    out.lower();
    return out;
}

// The display name of a device moniker; empty when it has none.
vcore::str displayName(IMoniker* device)
{
    LPOLESTR name = nullptr;
    if (FAILED(device->GetDisplayName(nullptr, nullptr, &name)) || !name)
        return vcore::str();
    // The name is copied first, because the moniker allocated it with the COM allocator and it has
    // to be freed here.
    vcore::str out(name);
    CoTaskMemFree(name);
    return out;
}

// The devices of a category, through the system device enumerator; false when there is none.
bool enumerateCategory(const GUID& category, com_<IEnumMoniker>& devices)
{
    com_<ICreateDevEnum> enumerator(CLSID_SystemDeviceEnum, IID_ICreateDevEnum);
    if (!enumerator.create())
        return false;
    // An empty category answers S_FALSE with no enumerator, which is a success code; hence the
    // comparison with S_OK.
    return enumerator->CreateClassEnumerator(category, devices, 0) == S_OK && devices.initialized();
}

// The next moniker, or false at the end.
bool nextDevice(com_<IEnumMoniker>& devices, com_<IMoniker>& device)
{
    // Next stores straight into the holder, so the previous moniker must be released first or its
    // reference would be lost.
    device.close();
    ULONG fetched = 0;
    return devices->Next(1, device, &fetched) == S_OK && fetched == 1 && device.initialized();
}

} // namespace

com_fg::com_fg() = default;

com_fg::~com_fg() = default;

bool com_fg::init(bool keepClock)
{
    _running = false;
    // The result is not needed: a thread that already joined an apartment keeps it, and the graph
    // is created there.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&_gb))) ||
        !_gb) {
        _gb = nullptr;
        return false;
    }
    // An interface the graph does not offer leaves its field null and does not fail init, so the
    // methods that use such a field test it first.
    const auto query = [this](const IID& iid, auto*& field) {
        if (FAILED(_gb->QueryInterface(iid, reinterpret_cast<void**>(&field))))
            field = nullptr;
    };
    query(IID_IMediaPosition, _mp);
    query(IID_IMediaSeeking, _ms);
    query(IID_IMediaFilter, _media);
    query(IID_IMediaEventEx, _event);
    // Positions count in units of 100 nanoseconds: 10,000,000 is one second.
    if (_ms)
        _ms->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    // `keepClock` decides two things: when it is true the graph keeps its default clock and is
    // also not published in the running object table.
    if (!keepClock) {
        setSync(_clock);
        registerFG();
    }
    return true;
}

// With `forget` the interface pointers are only set to null and their references are not released;
// the clock is released either way. A second call finds null pointers and no registration, and
// changes nothing.
void com_fg::done(bool forget)
{
    // Revoked first, while the graph still exists, so that nobody can look up a graph that is
    // going away.
    unregisterFG();
    if (_gb)
        _gb->Abort();
    const auto drop = [forget](auto*& field) {
        if (field && !forget)
            field->Release();
        field = nullptr;
    };
    if (_clock)
        _clock->Release();
    _clock = nullptr;
    drop(_media);
    drop(_mc);
    drop(_mp);
    drop(_event);
    drop(_ms);
    // The graph itself goes too when not forgotten: nothing else would ever release it.
    drop(_gb);
    _registration = 0;
}

bool com_fg::registerFG()
{
    // An earlier registration is revoked first, so this object holds one cookie at most.
    unregisterFG();
    com_<IRunningObjectTable> table;
    if (FAILED(GetRunningObjectTable(0, table)) || !table.initialized())
        return false;
    vcore::str item;
    // The address's low 32 bits: the published name keeps eight digits.
    item.sprintf(u"FilterGraph %08x pid %08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(_gb)),
                 static_cast<unsigned>(GetCurrentProcessId()));
    com_<IMoniker> name;
    if (FAILED(CreateItemMoniker(u"!", item.getWCStr(), name)) || !name.initialized())
        return false;
    DWORD cookie = 0;
    // Flags of 0 make a weak registration: the table does not keep the graph alive. On failure the
    // cookie stays 0, which unregisterFG reads as not registered.
    const HRESULT hr = table->Register(0, _gb, name, &cookie);
    _registration = cookie;
    return SUCCEEDED(hr);
}

bool com_fg::unregisterFG()
{
    if (_registration == 0)
        return true;
    com_<IRunningObjectTable> table;
    if (SUCCEEDED(GetRunningObjectTable(0, table)) && table.initialized())
        table->Revoke(static_cast<DWORD>(_registration));
    _registration = 0;
    return true;
}

bool com_fg::registerNotify(HWND window, unsigned long message)
{
    if (!_event)
        return false;
    // `message` is an offset from WM_USER: 5 makes the window receive 0x0405. The object's address
    // comes along as the message's lParam, so the window can tell which graph sent it.
    return SUCCEEDED(_event->SetNotifyWindow(reinterpret_cast<OAHWND>(window), static_cast<LONG>(WM_USER + message),
                                             reinterpret_cast<LONG_PTR>(this)));
}

bool com_fg::setSync(IReferenceClock* clock)
{
    // A null clock is a valid argument: the graph then runs without a reference clock, as fast as
    // its filters deliver.
    return _gb && _media && _media->SetSyncSource(clock) == S_OK;
}

bool com_fg::add(IBaseFilter* filter, const char16_t* name)
{
    // If the name is already taken, the graph adds the filter under a changed name and answers a
    // success code other than S_OK. The result is then false although the filter is in the graph.
    return _gb && _gb->AddFilter(filter, name) == S_OK;
}

bool com_fg::add(const GUID& clsid, com_filter& filter, const char16_t* name)
{
    if (!_gb || !filter.create(clsid))
        return false;
    return _gb->AddFilter(filter, name) == S_OK;
}

bool com_fg::add(const char16_t* clsidText, com_filter& filter, const char16_t* name)
{
    if (!_gb || !filter.createS(clsidText))
        return false;
    return _gb->AddFilter(filter, name) == S_OK;
}

bool com_fg::addFriendly(const char16_t* friendlyName, com_filter& filter)
{
    // Emptied before the search, because BindToObject stores into the holder; after a failed
    // search it holds nothing.
    filter.close();
    if (!_gb)
        return false;
    com_<IEnumMoniker> devices;
    if (!enumerateCategory(CLSID_LegacyAmFilterCategory, devices))
        return false;
    com_<IMoniker> device;
    while (nextDevice(devices, device)) {
        com_<IPropertyBag> bag;
        if (FAILED(device->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag)) || !bag.initialized())
            continue;
        VARIANT value;
        VariantInit(&value);
        // The whole name must match, without regard to case. The property bag may hold another
        // type or nothing, so the type is checked before the string is read.
        const bool named = SUCCEEDED(bag->Read(u"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR &&
                           vcore::wtext::compareI(value.bstrVal ? value.bstrVal : u"",
                                                  friendlyName ? friendlyName : u"") == 0;
        VariantClear(&value);
        if (!named)
            continue;
        com_<IBindCtx> context;
        CreateBindCtx(0, context);
        // A device that cannot be bound does not end the search; a later one with the same name
        // may still work.
        if (FAILED(device->BindToObject(context, nullptr, IID_IBaseFilter, filter)) || !filter.initialized())
            continue;
        return add(filter, friendlyName);
    }
    return false;
}

// A device is taken by name after one of the marks, else by position ("0x" hexadecimal or
// decimal, an empty or negative position being 0). Only the device wanted is bound.
bool com_fg::addSource(const char16_t* source, com_filter& filter, const char16_t* name)
{
    if (!_gb)
        return false;
    if (!startsWithInput(source)) {
        filter.close();
        return _gb->AddSourceFilter(source, name, filter) == S_OK;
    }
    const char16_t* rest = source + 5;
    // '-' is one of the marks, so "input-2" looks for a device with "2" in its name and is not a
    // negative position. "input0x1A" means position 26, and "input:cam" a name containing "cam".
    const bool byName = *rest && vcore::wtext::findChar(kNameMarks, *rest);
    vcore::str wanted;
    int64_t position = 0;
    if (byName) {
        wanted = lowered(rest + 1);
    } else if (rest[0] == u'0' && rest[1] == u'x') {
        position = vcore::wtext::toInt64(rest + 2, nullptr, 16);
    } else {
        position = vcore::wtext::toInt64(rest, nullptr, 10);
    }
    if (position < 0)
        position = 0;

    com_<IEnumMoniker> devices;
    if (!enumerateCategory(CLSID_VideoInputDeviceCategory, devices))
        return false;
    com_<IMoniker> device;
    for (int64_t index = 0; nextDevice(devices, device); ++index) {
        // The text searched is the moniker's display name, not the FriendlyName that addFriendly
        // compares. A mark with nothing after it takes the first device.
        const bool match = byName ? (wanted.len() == 0 ? index == 0 : lowered(displayName(device)).findStr(wanted) >= 0)
                                  : index == position;
        if (!match)
            continue;
        // Released only now that a device matches: when none does, the caller's holder keeps what
        // it had.
        filter.close();
        if (FAILED(device->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter)) || !filter.initialized())
            return false;
        add(filter, name); // the device is found whatever the graph says of its name
        return true;
    }
    return false;
}

unsigned int com_fg::sourceCount()
{
    com_<IEnumMoniker> devices;
    if (!enumerateCategory(CLSID_VideoInputDeviceCategory, devices))
        return 0;
    unsigned int count = 0;
    com_<IMoniker> device;
    // Devices are counted without binding them, so no capture driver is opened.
    while (nextDevice(devices, device))
        ++count;
    return count;
}

bool com_fg::remove(IBaseFilter* filter)
{
    return _gb && _gb->RemoveFilter(filter) == S_OK;
}

bool com_fg::connect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type)
{
    if (!_gb || !out || !in)
        return false;
    // Each direction starts as the wrong one, so a pin passes only if it really reports the side
    // it is used for.
    PIN_DIRECTION outDirection = PINDIR_INPUT;
    PIN_DIRECTION inDirection = PINDIR_OUTPUT;
    if (FAILED(out->QueryDirection(&outDirection)) || outDirection != PINDIR_OUTPUT ||
        FAILED(in->QueryDirection(&inDirection)) || inDirection != PINDIR_INPUT)
        return false;
    // Pins cannot be joined while the graph runs. It is not started again here; that is left to
    // the caller.
    if (running())
        stop();
    // ConnectDirect puts no converting filter in between: the two pins must agree on a type
    // themselves, or on `type` when it is given.
    return _gb->ConnectDirect(out, in, type) == S_OK;
}

bool com_fg::connect(IBaseFilter* a, const char16_t* pinA, IBaseFilter* b, const char16_t* pinB,
                     const AM_MEDIA_TYPE* type)
{
    if (!a || !b || !_gb)
        return false;
    com_filter from(a);
    com_filter to(b);
    IPin* out = from.findPin(pinA, 2);
    if (!out)
        return false;
    IPin* in = to.findPin(pinB, 1);
    // A missing input pin needs no test before this call, since connect turns down null pins; only
    // its release must be guarded.
    const bool connected = connect(out, in, type);
    out->Release();
    if (in)
        in->Release();
    return connected;
}

bool com_fg::disconnect(IBaseFilter* a, const char16_t* pinA, IBaseFilter* b, const char16_t* pinB)
{
    if (!a || !b || !_gb)
        return false;
    com_filter from(a);
    com_filter to(b);
    bool all = true;
    // Disconnect breaks one side only, so both pins of a connection need a call. A pin that is not
    // found is skipped and does not make the result false.
    for (IPin* pin : {from.findPin(pinA, 2), to.findPin(pinB, 1)}) {
        if (!pin)
            continue;
        // The call stands before `all`, so the second pin is disconnected even when the first one
        // failed.
        all = _gb->Disconnect(pin) == S_OK && all;
        pin->Release();
    }
    return all;
}

bool com_fg::renderPin(IBaseFilter* filter, const char16_t* pin)
{
    if (!_gb || !filter)
        return false;
    com_filter holder(filter);
    IPin* p = holder.findPin(pin, 3);
    if (!p)
        return false;
    // Unlike connect, Render may add the filters it needs downstream. A partly rendered stream is
    // a success code too and counts as rendered.
    const bool rendered = SUCCEEDED(_gb->Render(p));
    p->Release();
    return rendered;
}

// Joins the named pin to the first pin of `dst` that accepts it. The named pin may be an input;
// `dst` then feeds `src`, and the two change places in the call to connect.
bool com_fg::renderPin(IBaseFilter* src, const char16_t* pin, IBaseFilter* dst)
{
    if (!src || !dst || !_gb)
        return false;
    com_filter source(src);
    IPin* named = source.findPin(pin, 3);
    if (!named)
        return false;
    PIN_DIRECTION direction = PINDIR_INPUT;
    named->QueryDirection(&direction);
    bool connected = false;
    com_<IEnumPins> pins;
    if (SUCCEEDED(dst->EnumPins(pins)) && pins.initialized()) {
        for (;;) {
            IPin* other = nullptr;
            ULONG fetched = 0;
            if (pins->Next(1, &other, &fetched) != S_OK || fetched != 1 || !other)
                break;
            PIN_DIRECTION otherDirection = direction;
            if (SUCCEEDED(other->QueryDirection(&otherDirection)) && otherDirection != direction)
                connected =
                    direction == PINDIR_OUTPUT ? connect(named, other, nullptr) : connect(other, named, nullptr);
            other->Release();
            if (connected)
                break;
        }
    }
    named->Release();
    return connected;
}

bool com_fg::renderSource(com_filter& filter)
{
    if (!filter.initialized() || !_gb)
        return false;
    IPin* pin = filter.findPin(u"Output", 2);
    // This asks the filter itself for a pin with that identifier, which is a separate lookup from
    // findPin and has no direction argument.
    if (!pin && (FAILED(filter->FindPin(u"Stream 2", &pin)) || !pin))
        pin = nullptr;
    if (!pin)
        pin = filter.findPin(u"", 2);
    if (!pin)
        return false;
    _gb->Render(pin); // pins on the way that find nothing stay unconnected; the source is rendered
    pin->Release();
    return true;
}

bool com_fg::renderSource(const char16_t* source, com_filter& filter, const char16_t* name)
{
    // The source is rendered only once it is added; if no pin is found, it stays in the graph and
    // in `filter`.
    return addSource(source, filter, name) && renderSource(filter);
}

// Capture pin with interleaved DV, then preview pin with video, then capture pin with video.
bool com_fg::renderCaptureSource(com_filter& source, IBaseFilter* sink)
{
    if (!source.initialized())
        return false;
    com_<ICaptureGraphBuilder2> builder(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
    if (!builder.create())
        return false;
    // The builder works on this graph; without this call it would create one of its own.
    builder->SetFiltergraph(_gb);
    const struct {
        const GUID* category;
        const GUID* type;
    } tries[] = {
        {&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved},
        {&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video},
        {&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video},
    };
    // The first stream that renders ends the search. Interleaved DV carries sound and picture in
    // one stream, so it is tried before the video-only types.
    for (const auto& t : tries)
        if (SUCCEEDED(builder->RenderStream(t.category, t.type, source, nullptr, sink)))
            return true;
    return false;
}

IBaseFilter* com_fg::findFilter(const char16_t* name)
{
    if (!_gb)
        return nullptr;
    IBaseFilter* found = nullptr;
    // An exact name wins. Only then are the filters searched for one whose name contains the text
    // in any case: "video" finds "Default Video Renderer".
    if (SUCCEEDED(_gb->FindFilterByName(name, &found)) && found)
        return found;
    found = nullptr;
    com_<IEnumFilters> filters;
    if (FAILED(_gb->EnumFilters(filters)) || !filters.initialized())
        return nullptr;
    const vcore::str wanted = lowered(name);
    for (;;) {
        IBaseFilter* filter = nullptr;
        ULONG fetched = 0;
        if (filters->Next(1, &filter, &fetched) != S_OK || fetched != 1 || !filter)
            break;
        vcore::str own;
        com_filter holder(filter);
        if (holder.getName(own)) {
            own.lower();
            // The reference that Next gave passes to the caller, who must release it; filters that
            // do not match are released below.
            if (own.findStr(wanted) >= 0)
                return filter;
        }
        filter->Release();
    }
    return nullptr;
}

// Answers the interface of the first filter, in the graph's enumeration order, that has it; the
// caller must release it.
IUnknown* com_fg::findInterface(const GUID& iid)
{
    if (!_gb)
        return nullptr;
    com_<IEnumFilters> filters;
    if (FAILED(_gb->EnumFilters(filters)) || !filters.initialized())
        return nullptr;
    for (;;) {
        IBaseFilter* filter = nullptr;
        ULONG fetched = 0;
        if (filters->Next(1, &filter, &fetched) != S_OK || fetched != 1 || !filter)
            return nullptr;
        IUnknown* answer = nullptr;
        const bool has = SUCCEEDED(filter->QueryInterface(iid, reinterpret_cast<void**>(&answer))) && answer;
        // The filter can go at once, because the interface found holds a reference of its own.
        filter->Release();
        if (has)
            return answer;
    }
}

} // namespace vwin
