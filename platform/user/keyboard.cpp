// The keyboard: scan codes of the positions (a US keyboard), and turning key presses into WM_CHAR
// with the character the desktop's layout made of them, or with the built-in US layout for
// presses that came without one (those of tests).

#include "platform/user/internal/windowSystem.h"

#include "platform/sys/kernel.h"

using namespace platform::user;
using platform::internal::systemLock;

namespace {

// One key of the built-in US layout. A 0 in plain or shifted means the key makes no character. The
// scan code carries no extended-key mark, so two keys can have the same one: VK_OEM_2 and
// VK_DIVIDE both hold 0x35, and isExtendedKey tells them apart.
struct KeyRow {
    UINT vk;
    UINT scan;
    char16_t plain;
    char16_t shifted;
};

// Letters and digits are filled in by the lookups below; this table holds the rest.
constexpr KeyRow kKeys[] = {
    {VK_ESCAPE, 0x01, 0x1B, 0x1B},  {VK_OEM_MINUS, 0x0C, u'-', u'_'}, {VK_OEM_PLUS, 0x0D, u'=', u'+'},
    {VK_BACK, 0x0E, 0x08, 0x08},    {VK_TAB, 0x0F, u'\t', u'\t'},    {VK_OEM_4, 0x1A, u'[', u'{'},
    {VK_OEM_6, 0x1B, u']', u'}'},   {VK_RETURN, 0x1C, u'\r', u'\r'}, {VK_CONTROL, 0x1D, 0, 0},
    {VK_OEM_1, 0x27, u';', u':'},   {VK_OEM_7, 0x28, u'\'', u'"'},   {VK_OEM_3, 0x29, u'`', u'~'},
    {VK_SHIFT, 0x2A, 0, 0},         {VK_OEM_5, 0x2B, u'\\', u'|'},   {VK_OEM_COMMA, 0x33, u',', u'<'},
    {VK_OEM_PERIOD, 0x34, u'.', u'>'}, {VK_OEM_2, 0x35, u'/', u'?'}, {VK_RSHIFT, 0x36, 0, 0},
    {VK_MULTIPLY, 0x37, u'*', u'*'}, {VK_MENU, 0x38, 0, 0},           {VK_SPACE, 0x39, u' ', u' '},
    {VK_CAPITAL, 0x3A, 0, 0},       {VK_NUMLOCK, 0x45, 0, 0},        {VK_SCROLL, 0x46, 0, 0},
    {VK_HOME, 0x47, 0, 0},          {VK_UP, 0x48, 0, 0},             {VK_PRIOR, 0x49, 0, 0},
    {VK_SUBTRACT, 0x4A, u'-', u'-'}, {VK_LEFT, 0x4B, 0, 0},           {VK_CLEAR, 0x4C, 0, 0},
    {VK_RIGHT, 0x4D, 0, 0},         {VK_ADD, 0x4E, u'+', u'+'},      {VK_END, 0x4F, 0, 0},
    {VK_DOWN, 0x50, 0, 0},          {VK_NEXT, 0x51, 0, 0},           {VK_INSERT, 0x52, 0, 0},
    {VK_DELETE, 0x53, 0, 0},        {VK_DECIMAL, 0x53, u'.', u'.'},  {VK_DIVIDE, 0x35, u'/', u'/'},
    {VK_F11, 0x57, 0, 0},           {VK_F12, 0x58, 0, 0},            {VK_LSHIFT, 0x2A, 0, 0},
    {VK_LCONTROL, 0x1D, 0, 0},      {VK_RCONTROL, 0x1D, 0, 0},       {VK_LMENU, 0x38, 0, 0},
    {VK_RMENU, 0x38, 0, 0},         {VK_LWIN, 0x5B, 0, 0},           {VK_RWIN, 0x5C, 0, 0},
    {VK_APPS, 0x5D, 0, 0},          {VK_SNAPSHOT, 0x37, 0, 0},       {VK_PAUSE, 0x45, 0, 0},
    {VK_OEM_102, 0x56, u'\\', u'|'},
};

// Scan codes of the letters in alphabetical order.
constexpr UINT kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                  0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// Indexed by the digit itself, so the string starts with the shifted 0 rather than the shifted 1:
// index 0 is ')' and index 1 is '!'.
constexpr char16_t kDigitShifted[] = u")!@#$%^&*(";
// Number-pad digits share their scan codes with the keys they sit on.
constexpr UINT kNumpadScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};

// Computes the row for the regular runs of keys and searches kKeys for the rest. An unknown key
// gives nullopt, which callers must check before using the row.
std::optional<KeyRow> rowOf(UINT vk)
{
    // A letter's virtual key is its upper-case character, so vk serves as the shifted character
    // unchanged. For 'C' the index is 2, giving scan code 0x2E, u'c' and u'C'.
    if (vk >= 'A' && vk <= 'Z')
        return KeyRow{vk, kLetterScan[vk - 'A'], static_cast<char16_t>(vk - 'A' + u'a'), static_cast<char16_t>(vk)};
    // The digit row runs from 1 to 9 and then 0, so 0 cannot follow the formula: '1' gives 0x02,
    // '7' gives 6 + 2 = 0x08, '9' gives 0x0A, and '0' comes after them at 0x0B.
    if (vk >= '0' && vk <= '9')
        return KeyRow{vk, vk == '0' ? 0x0Bu : vk - '1' + 0x02u, static_cast<char16_t>(vk), kDigitShifted[vk - '0']};
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        // Shift changes nothing here, so the digit fills both columns. VK_NUMPAD7 gives u'7' with
        // scan code 0x47, the same code as VK_HOME.
        const auto digit = static_cast<char16_t>(u'0' + (vk - VK_NUMPAD0));
        return KeyRow{vk, kNumpadScan[vk - VK_NUMPAD0], digit, digit};
    }
    // Scan codes run on without a gap from F1 at 0x3B to F10 at 0x44. F11 and F12 lie outside that
    // run and come from the table.
    if (vk >= VK_F1 && vk <= VK_F10)
        return KeyRow{vk, 0x3B + (vk - VK_F1), 0, 0};
    for (const KeyRow& r : kKeys)
        if (r.vk == vk)
            return r;
    return std::nullopt;
}

// The character messages of one character: a pair of surrogates beyond the 16-bit range.
void postCharacterLocked(const MSG& key, char32_t c)
{
    // The caller holds the system lock. The window may have been destroyed since the key press was
    // read, and then the character is dropped.
    WindowRecord* w = findWindowLocked(key.hwnd);
    if (!w)
        return;
    const UINT message = key.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    if (c < 0x10000) {
        postLocked(*w->queue, MSG{key.hwnd, message, c, key.lParam, GetTickCount(), key.pt});
        return;
    }
    if (c > 0x10FFFF)
        return;
    // The 20 bits left after the subtraction are split in two halves. For U+1F600, v is 0xF600:
    // the upper half 0x3D gives 0xD83D, the lower half 0x200 gives 0xDE00. The high surrogate is
    // posted first because UTF-16 readers expect it first.
    const char32_t v = c - 0x10000;
    postLocked(*w->queue, MSG{key.hwnd, message, 0xD800 + (v >> 10), key.lParam, GetTickCount(), key.pt});
    postLocked(*w->queue, MSG{key.hwnd, message, 0xDC00 + (v & 0x3FF), key.lParam, GetTickCount(), key.pt});
}

} // namespace

namespace platform::user {

UINT scanCodeOf(UINT virtualKey)
{
    // No row has the scan code 0, so 0 can stand for an unknown key.
    std::optional<KeyRow> r = rowOf(virtualKey);
    return r ? r->scan : 0;
}

bool isExtendedKey(UINT vk)
{
    switch (vk) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
    case VK_DIVIDE:
    case VK_RCONTROL:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_NUMLOCK:
    case VK_SNAPSHOT:
        return true;
    default:
        return false;
    }
}

} // namespace platform::user

UINT MapVirtualKeyW(UINT code, UINT mapType)
{
    switch (mapType) {
    case MAPVK_VK_TO_VSC:
        return scanCodeOf(code);
    case MAPVK_VSC_TO_VK:
        // Several keys can share a scan code, and the lowest virtual key wins: 0x2A gives VK_SHIFT
        // rather than VK_LSHIFT, and 0x47 gives VK_HOME rather than VK_NUMPAD7.
        for (UINT vk = 1; vk < 256; ++vk)
            if (std::optional<KeyRow> r = rowOf(vk); r && r->scan == code)
                return vk;
        return 0;
    case MAPVK_VK_TO_CHAR: {
        std::optional<KeyRow> r = rowOf(code);
        if (!r)
            return 0;
        return code >= 'A' && code <= 'Z' ? code : r->plain; // letters answer in upper case
    }
    default:
        return 0;
    }
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg)
        return FALSE;
    const UINT m = msg->message;
    // A key release makes no character but is still reported as a key message; other messages give
    // FALSE. For presses the result is TRUE whether or not a character is posted.
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN)
        return m == WM_KEYUP || m == WM_SYSKEYUP;
    // 0 means that no layout answered, so the built-in table below decides. kNoLayoutChar means
    // that the layout answered with no character, and the table must not be asked then.
    if (msg->layoutChar != 0) {
        // The desktop's layout decided, dead keys and compose sequences included.
        if (msg->layoutChar == kNoLayoutChar || !msg->hwnd)
            return TRUE;
        SystemGuard guard(systemLock());
        postCharacterLocked(*msg, msg->layoutChar);
        return TRUE;
    }
    if (msg->wParam == VK_PACKET)
        return TRUE;
    std::optional<KeyRow> r = rowOf(static_cast<UINT>(msg->wParam));
    SystemGuard guard(systemLock());
    const BYTE* keys = currentQueueLocked().keys;
    // The high bit of a key's state says that it is held down, the low bit that it is toggled on.
    // Caps Lock is therefore read through the low bit.
    const bool shift = (keys[VK_SHIFT] & 0x80) != 0;
    const bool ctrl = (keys[VK_CONTROL] & 0x80) != 0;
    const bool alt = (keys[VK_MENU] & 0x80) != 0;
    const bool caps = (keys[VK_CAPITAL] & 0x01) != 0;
    const UINT vk = static_cast<UINT>(msg->wParam);
    char16_t ch = 0;
    if (r) {
        const bool letter = vk >= 'A' && vk <= 'Z';
        // Caps Lock acts on letters alone and cancels Shift: with both on, A gives u'a', while 1
        // with Caps Lock on stays u'1'.
        ch = (letter ? shift != caps : shift) ? r->shifted : r->plain;
        // With Ctrl and Alt both down the ordinary character is kept. With Ctrl alone the
        // character chosen above is replaced for letters, Shift or not; Escape, Tab and Space keep
        // theirs.
        if (ctrl && !alt) {
            // Control characters: Ctrl+A is 1 and so on; the other keys give none.
            if (letter)
                ch = static_cast<char16_t>(vk - 'A' + 1);
            else if (vk == VK_OEM_4)
                ch = 0x1B;
            else if (vk == VK_OEM_5)
                ch = 0x1C;
            else if (vk == VK_OEM_6)
                ch = 0x1D;
            else if (vk == VK_RETURN)
                ch = u'\n';
            else if (vk == VK_BACK)
                ch = 0x7F;
            else if (vk != VK_ESCAPE && vk != VK_TAB && vk != VK_SPACE)
                ch = 0;
        }
    }
    if (ch == 0 || !msg->hwnd)
        return TRUE;
    postCharacterLocked(*msg, ch);
    return TRUE;
}
