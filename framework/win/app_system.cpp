// Questions about this process and this computer.

#include "framework/win/app.h"

#include "framework/core/str.h"
#include "platform/sys/computerName.h"
#include "platform/sys/kernel.h"
#include "platform/sys/languages.h"
#include "platform/sys/modules.h"
#include "platform/sys/processPriority.h"
#include "platform/user/input.h"
#include "platform/user/window.h"

namespace vwin {

namespace {

// False for a null window, and for a handle that no longer names one, where the thread id comes
// back as 0.
bool ownedByThisProcess(HWND w)
{
    DWORD process = 0;
    return w && GetWindowThreadProcessId(w, &process) != 0 && process == GetCurrentProcessId();
}

} // namespace

bool isForegroundProcess()
{
    return ownedByThisProcess(GetForegroundWindow());
}

bool isActiveProcess()
{
    // GetFocus knows only the calling thread's focus, so on a thread without one the foreground
    // window decides.
    HWND w = GetFocus();
    return ownedByThisProcess(w ? w : GetForegroundWindow());
}

bool setProcessPriority(uint32_t priorityClass)
{
    return SetPriorityClass(GetCurrentProcess(), priorityClass) != FALSE;
}

HWND desktopWidget()
{
    return GetDesktopWindow();
}

HWND foregroundWidget()
{
    return GetForegroundWindow();
}

int getLanguage(bool user)
{
    // For US English, 0x0409, the low ten bits give 9, which is LANG_ENGLISH.
    return PRIMARYLANGID(user ? GetUserDefaultLangID() : GetSystemDefaultLangID());
}

const char16_t* word(const char16_t* text, const char16_t* localText, int language)
{
    return localText && getLanguage(true) == language ? localText : text;
}

void getComputerName(vcore::str& name)
{
    name.allocBuffer(256, true);
    // In, the room with the terminator; out, on success, the length without it, which is what
    // updateWStr gets below. Too little room makes the call fail, and the name ends up empty.
    DWORD size = name.bufferSize(); // a fixed string may have less room
    if (size == 0)
        return;
    if (!GetComputerNameW(name.getWStr(), &size)) {
        name.clear();
        return;
    }
    name.updateWStr(size);
}

HINSTANCE hInst()
{
    return GetModuleHandleW(nullptr);
}

} // namespace vwin
