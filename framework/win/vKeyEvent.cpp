/*
 * Records a key message with the modifiers held at that moment, and turns key codes into
 * characters or names. The constructor fixes the modifier bits in _state, while ascii() asks for
 * Shift anew through keyDown(), so its answer fits the event only while the message is being
 * handled. toString() needs no event and works from the code alone.
 */
#include "framework/win/vKeyEvent.h"

#include "framework/core/str.h"
#include "platform/user/input.h"

namespace vwin {

namespace {

struct KeyName {
    int key;
    const char16_t* name;
};

// Searched in this order.
constexpr KeyName kKeyNames[] = {
    {32, u"SPACE"},   {33, u"PRIOR"},     {34, u"NEXT"},   {35, u"END"},      {36, u"HOME"},  {37, u"LEFT"},
    {38, u"UP"},      {39, u"RIGHT"},     {40, u"DOWN"},   {41, u"SELECT"},   {42, u"PRINT"}, {43, u"EXECUTE"},
    {44, u"SNAPSHOT"}, {45, u"INSERT"},   {46, u"DELETE"}, {47, u"HELP"},     {13, u"RETURN"}, {27, u"ESCAPE"},
    {96, u"0"},       {97, u"1"},         {98, u"2"},      {99, u"3"},        {100, u"4"},    {101, u"5"},
    {102, u"6"},      {103, u"7"},        {104, u"8"},     {105, u"9"},       {106, u"*"},    {107, u"+"},
    {108, u"SEPARATOR"}, {109, u"-"},     {110, u","},     {111, u"/"},       {112, u"F1"},   {113, u"F2"},
    {114, u"F3"},     {115, u"F4"},       {116, u"F5"},    {117, u"F6"},      {118, u"F7"},   {119, u"F8"},
    {120, u"F9"},     {121, u"F10"},      {122, u"F11"},   {123, u"F12"},
};

} // namespace

vKeyEvent::vKeyEvent(UINT key, int action, LPARAM lParam) : _key(key), _action(action), _lParam(lParam)
{
    if (keyDown(VK_SHIFT))
        _state |= 4;
    if (keyDown(VK_CONTROL))
        _state |= 8;
    if (keyDown(VK_MENU))
        _state |= 0x80;
}

char16_t vKeyEvent::ascii() const
{
    if (_key < 32)
        return 0;
    // For a dead key the platform sets the top bit of the result; the mask drops it and leaves the
    // character.
    auto c = static_cast<char16_t>(MapVirtualKeyW(_key, MAPVK_VK_TO_CHAR) & 0xFFFF);
    if (c >= u'A' && c <= u'Z' && !keyDown(VK_SHIFT))
        c = static_cast<char16_t>(c - u'A' + u'a');
    return c;
}

bool vKeyEvent::keyDown(int key)
{
    // The high bit of the result marks a key that is down, which makes the value negative; the low
    // bit is the toggle state.
    return GetKeyState(key) < 0;
}

bool vKeyEvent::toString(int key, vcore::str& text)
{
    if (key >= 65 && key <= 90) {
        const char16_t letter[2] = {static_cast<char16_t>(key), 0};
        text = letter;
        return true;
    }
    for (const KeyName& k : kKeyNames) {
        if (k.key == key) {
            text = k.name;
            return true;
        }
    }
    // Key 48 is neither a letter nor in the table, so it gives "48" and false.
    text.sprintf(u"%d", key);
    return false;
}

} // namespace vwin
