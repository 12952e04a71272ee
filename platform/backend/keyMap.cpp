/*
 * Turns a Qt key event into a virtual key and a flag that says whether the event's text supplies
 * the character. The tests run in a fixed order and the first match wins: number pad, function
 * keys, acting keys, Latin letters, position on the keyboard, then digits and symbols by Qt key.
 * The order matters because one Qt key can appear in several tables with different results. The
 * tables are constant, so calls share no changing state.
 */
#include "platform/backend/keyMap.h"

#include "platform/user/input.h"

#include <QKeyEvent>

#include <iterator>

namespace platform::backend {

namespace {

struct KeyPair {
    int qt;
    UINT vk;
};

// Matches here leave with layoutText false, and that includes Space although it types. Qt reports
// Shift+Tab as Key_Backtab, so both map to VK_TAB.
constexpr KeyPair kActionKeys[] = {
    {Qt::Key_Escape, VK_ESCAPE},      {Qt::Key_Tab, VK_TAB},           {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Backspace, VK_BACK},     {Qt::Key_Return, VK_RETURN},     {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Insert, VK_INSERT},      {Qt::Key_Delete, VK_DELETE},     {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_Print, VK_SNAPSHOT},     {Qt::Key_Clear, VK_CLEAR},       {Qt::Key_Home, VK_HOME},
    {Qt::Key_End, VK_END},            {Qt::Key_Left, VK_LEFT},         {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},        {Qt::Key_Down, VK_DOWN},         {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},      {Qt::Key_Shift, VK_SHIFT},       {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},           {Qt::Key_AltGr, VK_RMENU},       {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_CapsLock, VK_CAPITAL},   {Qt::Key_NumLock, VK_NUMLOCK},   {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Menu, VK_APPS},          {Qt::Key_Help, VK_HELP},         {Qt::Key_Select, VK_SELECT},
    {Qt::Key_Execute, VK_EXECUTE},    {Qt::Key_Printer, VK_PRINT},     {Qt::Key_Space, VK_SPACE},
};

// Where the key's position is unknown: shifted symbols map back to the US key that types them.
constexpr KeyPair kSymbolKeys[] = {
    {Qt::Key_Semicolon, VK_OEM_1},    {Qt::Key_Colon, VK_OEM_1},       {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},      {Qt::Key_Comma, VK_OEM_COMMA},   {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},    {Qt::Key_Underscore, VK_OEM_MINUS}, {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD}, {Qt::Key_Slash, VK_OEM_2},       {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},    {Qt::Key_AsciiTilde, VK_OEM_3},  {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BraceLeft, VK_OEM_4},    {Qt::Key_Backslash, VK_OEM_5},   {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_BraceRight, VK_OEM_6},  {Qt::Key_Apostrophe, VK_OEM_7},
    {Qt::Key_QuoteDbl, VK_OEM_7},     {Qt::Key_Exclam, '1'},           {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},        {Qt::Key_Dollar, '4'},           {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},       {Qt::Key_Ampersand, '7'},        {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},         {Qt::Key_ParenRight, '0'},
};

// Searched only for events with the keypad modifier: Key_Asterisk is VK_MULTIPLY here but '8' in
// kSymbolKeys.
constexpr KeyPair kKeypad[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},     {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
    {Qt::Key_Enter, VK_RETURN},
};

// The typing keys by position: the desktop's key codes are the keyboard's scan codes plus 8 (X
// servers and Wayland alike), and each names the US key at that place.
constexpr UINT kFirstPosition = 10;
// Indexed by code minus kFirstPosition, so code 24 is index 14, 'Q'. The zeros hold the places of
// codes without a typing key here; removing one would shift every key after it.
constexpr UINT kPositions[] = {
    '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', VK_OEM_MINUS, VK_OEM_PLUS, 0, 0,   // 10-23
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', VK_OEM_4, VK_OEM_6, 0, 0,        // 24-37
    'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', VK_OEM_1, VK_OEM_7, VK_OEM_3, 0,      // 38-50
    VK_OEM_5, 'Z', 'X', 'C', 'V', 'B', 'N', 'M', VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2, // 51-61
};
constexpr UINT kIsoKey = 94; // the key beside the left Shift

UINT positionOf(quint32 code)
{
    // Code 94 lies beyond the table, which ends at 61, so it needs its own test.
    if (code == kIsoKey)
        return VK_OEM_102;
    if (code < kFirstPosition || code >= kFirstPosition + std::size(kPositions))
        return 0;
    return kPositions[code - kFirstPosition];
}

UINT find(const KeyPair* begin, const KeyPair* end, int key)
{
    // Zero can mean "not found" because no table maps a key to 0.
    for (const KeyPair* k = begin; k != end; ++k)
        if (k->qt == key)
            return k->vk;
    return 0;
}

} // namespace

KeyPress keyPressOf(const QKeyEvent& event)
{
    const int key = event.key();
    // A keypad key that matches neither test falls through: with Num Lock off, 7 arrives as
    // Key_Home and becomes VK_HOME through kActionKeys.
    if (event.modifiers() & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return {VK_NUMPAD0 + static_cast<UINT>(key - Qt::Key_0), false};
        if (UINT vk = find(std::begin(kKeypad), std::end(kKeypad), key))
            return {vk, false};
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return {VK_F1 + static_cast<UINT>(key - Qt::Key_F1), false};
    if (UINT vk = find(std::begin(kActionKeys), std::end(kActionKeys), key))
        return {vk, false};
    // Letters follow the layout, as their virtual keys do on the station platform.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return {'A' + static_cast<UINT>(key - Qt::Key_A), true};
    // Must come before the digit and symbol lookups: on a French layout the key at code 10 types
    // an ampersand, which is '1' by position but '7' by symbol. A Cyrillic letter fails the A to Z
    // test and gets the US letter of its place here.
    if (UINT vk = positionOf(event.nativeScanCode()))
        return {vk, true};
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return {'0' + static_cast<UINT>(key - Qt::Key_0), true};
    // With no match vk is 0 while layoutText stays true, so a caller can still take the character
    // from the event's text.
    return {find(std::begin(kSymbolKeys), std::end(kSymbolKeys), key), true};
}

} // namespace platform::backend
