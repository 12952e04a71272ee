#include "framework/win/com_filter.h"

#include "framework/core/str.h"
#include "framework/core/wtext.h"
#include "platform/com/apartment.h"
#include "platform/com/classes.h"
#include "platform/com/propertyFrame.h"
#include "platform/dshow/graph.h"

namespace vwin {

namespace {

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int hexValue(char16_t c)
{
    if (isDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// A pin name that is a number as a whole: "0x" and hexadecimal digits, or decimal digits; the
// empty name is 0. Anything else ("1a") is a pin's name. Numbers past any pin count stay large.
bool pinNumber(const char16_t* name, int64_t& number)
{
    constexpr int64_t kHuge = int64_t{1} << 40;
    number = 0;
    if (!name || !*name)
        return true;
    const bool hex = name[0] == u'0' && name[1] == u'x';
    const char16_t* p = hex ? name + 2 : name;
    if (!*p)
        return false;
    for (; *p; ++p) {
        const int digit = hex ? hexValue(*p) : (isDigit(*p) ? *p - u'0' : -1);
        if (digit < 0)
            return false;
        number = number * (hex ? 16 : 10) + digit;
        if (number > kHuge)
            number = kHuge;
    }
    return true;
}

// The pin's name; false when it does not answer.
bool pinName(IPin* pin, char16_t (&name)[MAX_PIN_NAME])
{
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info)))
        return false;
    if (info.pFilter)
        info.pFilter->Release();
    info.achName[MAX_PIN_NAME - 1] = 0;
    for (int i = 0; i < MAX_PIN_NAME; ++i)
        name[i] = info.achName[i];
    return true;
}

} // namespace

com_filter::com_filter() = default;

com_filter::com_filter(IBaseFilter* filter) : _filter(filter), _borrowed(true) {}

com_filter::com_filter(const com_filter& other)
    : com_interface(other), _filter(other._filter), _borrowed(other._borrowed)
{
    if (_filter && !_borrowed)
        _filter->AddRef();
}

com_filter& com_filter::operator=(const com_filter& other)
{
    if (this == &other)
        return *this;
    // Referenced first: the new filter may be the one released.
    if (other._filter && !other._borrowed)
        other._filter->AddRef();
    if (_filter && !_borrowed)
        _filter->Release();
    com_interface::operator=(other);
    _filter = other._filter;
    _borrowed = other._borrowed;
    return *this;
}

com_filter::~com_filter()
{
    if (_filter && !_borrowed)
        _filter->Release();
}

bool com_filter::create(const GUID& clsid)
{
    close();
    if (!com_interface::create(clsid))
        return false;
    _borrowed = false;
    if (FAILED(_unknown->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&_filter))))
        _filter = nullptr;
    return _filter != nullptr;
}

void com_filter::close()
{
    com_interface::close();
    if (_filter && !_borrowed)
        _filter->Release();
    _filter = nullptr;
}

void com_filter::destroy()
{
    com_interface::close();
    if (_filter && !_borrowed)
        while (_filter->Release() > 0) {
        }
    _filter = nullptr;
}

bool com_filter::ref(IUnknown* object)
{
    if (!object)
        return false;
    close();
    _borrowed = false;
    if (FAILED(object->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&_filter))))
        _filter = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&_unknown))))
        _unknown = nullptr;
    return _filter != nullptr;
}

void com_filter::clear()
{
    _unknown = nullptr;
    _filter = nullptr;
}

// The pins are visited in the filter's order with a counter that starts at the number and goes
// down by one at every pin. A pin of a wanted direction matches a number once the counter is
// below 0, and a name when its own name is that name exactly. So the number n picks the first
// pin of a wanted direction at position n or later.
IPin* com_filter::findPin(const char16_t* name, int directions)
{
    if (!_filter)
        return nullptr;
    IEnumPins* pins = nullptr;
    if (FAILED(_filter->EnumPins(&pins)) || !pins)
        return nullptr;
    int64_t counter = 0;
    const bool byNumber = pinNumber(name, counter);
    IPin* found = nullptr;
    pins->Reset();
    for (;;) {
        IPin* pin = nullptr;
        ULONG fetched = 0;
        if (pins->Next(1, &pin, &fetched) != S_OK || fetched != 1 || !pin)
            break;
        --counter;
        PIN_DIRECTION direction = PINDIR_INPUT;
        bool match = false;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && (directions & (direction + 1))) {
            char16_t own[MAX_PIN_NAME];
            match = byNumber ? counter < 0 : pinName(pin, own) && vcore::wtext::compare(own, name) == 0;
        }
        if (match) {
            found = pin;
            break;
        }
        pin->Release();
    }
    pins->Release();
    return found;
}

int com_filter::compareName(const char16_t* name)
{
    if (!_filter)
        return -1;
    FILTER_INFO info{};
    if (FAILED(_filter->QueryFilterInfo(&info)))
        return -1;
    if (info.pGraph)
        info.pGraph->Release();
    info.achName[MAX_FILTER_NAME - 1] = 0;
    const int order = vcore::wtext::compare(name ? name : u"", info.achName);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool com_filter::getName(vcore::str& out)
{
    if (!_filter)
        return false;
    FILTER_INFO info{};
    if (FAILED(_filter->QueryFilterInfo(&info)))
        return false;
    if (info.pGraph)
        info.pGraph->Release();
    info.achName[MAX_FILTER_NAME - 1] = 0;
    out = info.achName;
    return true;
}

void com_filter::disconnectPins()
{
    if (!_filter)
        return;
    IEnumPins* pins = nullptr;
    if (FAILED(_filter->EnumPins(&pins)) || !pins)
        return;
    for (;;) {
        IPin* pin = nullptr;
        ULONG fetched = 0;
        if (pins->Next(1, &pin, &fetched) != S_OK || fetched != 1 || !pin)
            break;
        pin->Disconnect();
        pin->Release();
    }
    pins->Release();
}

bool com_filter::showProperties(const char16_t* caption, int x, int y, HWND owner)
{
    IUnknown* object = _filter;
    return SUCCEEDED(OleCreatePropertyFrame(owner, static_cast<UINT>(x), static_cast<UINT>(y), caption, 1, &object,
                                            0, nullptr, 0, 0, nullptr));
}

com_filter::operator IBaseFilter**()
{
    _borrowed = false;
    return &_filter;
}

com_filter::operator void**()
{
    _borrowed = false;
    return reinterpret_cast<void**>(&_filter);
}

} // namespace vwin
