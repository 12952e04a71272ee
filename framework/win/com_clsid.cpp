/*
 * Converts between a COM class identifier and its text through the COM library, so that one object
 * holds both forms.
 */
#include "framework/win/com_clsid.h"

namespace vwin {

namespace {

// The text's room at construction; the braced form needs 38 characters.
constexpr uint32_t kTextRoom = 128;

} // namespace

com_clsid::com_clsid() : _id(GUID_NULL), _text(u"", kTextRoom) {}

com_clsid::com_clsid(const char16_t* text) : _id(GUID_NULL), _text(u"", kTextRoom)
{
    *this = text;
}

com_clsid::com_clsid(const GUID& id) : _id(id), _text(u"", kTextRoom)
{
    // The braced form's 38 characters and the terminator take 39 of the 40 places.
    char16_t braced[40] = {};
    StringFromGUID2(id, braced, 40);
    _text = braced;
}

bool com_clsid::operator=(const char16_t* text)
{
    _text = text;
    return SUCCEEDED(CLSIDFromString(text, &_id));
}

bool com_clsid::operator==(const char16_t* text) const
{
    GUID other = GUID_NULL;
    CLSIDFromString(text, &other);
    return _id == other;
}

} // namespace vwin
