// The clipboard of the process.

#include "platform/user/clipboard.h"

#include "platform/backend/backend.h"
#include "platform/sys/errors.h"
#include "platform/sys/globalMemory.h"
#include "platform/sys/kernel.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// Keeps one clipboard for the process, with a map from format to global memory block, and passes
// Unicode text on to the desktop. A thread opens it, empties or fills it, then closes it; openHere
// turns away calls from a thread that does not hold it open. The mutex guards the fields during
// each call, while openBy carries the claim from one call to the next. Setting Unicode text just
// marks it as changed, and CloseClipboard sends it on.
struct Clipboard {
    std::mutex lock;
    DWORD openBy = 0; // the thread holding it open, 0 when closed
    HWND opener = nullptr;
    HWND owner = nullptr;
    std::map<UINT, HGLOBAL> data;
    bool textChanged = false;
};

Clipboard& clipboard()
{
    // Never destroyed: another thread may still use it while the process exits.
    static Clipboard* c = new Clipboard;
    return *c;
}

// Call with c.lock held; on refusal the last error is already set, so callers simply return.
bool openHere(Clipboard& c)
{
    if (c.openBy == GetCurrentThreadId())
        return true;
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

// The Unicode text in a block, up to its terminator or its end.
std::u16string textOf(HGLOBAL block)
{
    const SIZE_T size = GlobalSize(block);
    const auto* p = static_cast<const char16_t*>(GlobalLock(block));
    if (!p)
        return {};
    size_t n = 0;
    // The block's size bounds the scan, so text without a terminator is not read past its end. A
    // block of 7 bytes gives at most 3 characters.
    while (n < size / sizeof(char16_t) && p[n] != 0)
        ++n;
    std::u16string text(p, n);
    GlobalUnlock(block);
    return text;
}

} // namespace

BOOL OpenClipboard(HWND owner)
{
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    const DWORD me = GetCurrentThreadId();
    // The thread that holds it may open it again, which replaces the opener. Opens are not
    // counted, so one close ends them all.
    if (c.openBy && c.openBy != me) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.openBy = me;
    c.opener = owner;
    return TRUE;
}

BOOL CloseClipboard()
{
    std::optional<std::u16string> text;
    {
        Clipboard& c = clipboard();
        std::lock_guard<std::mutex> guard(c.lock);
        if (!openHere(c))
            return FALSE;
        c.openBy = 0;
        c.opener = nullptr;
        if (c.textChanged) {
            c.textChanged = false;
            auto it = c.data.find(CF_UNICODETEXT);
            if (it != c.data.end())
                text = textOf(it->second);
        }
    }
    // The text was copied under the lock, and the backend is called after its release, so other
    // threads are not held up by it.
    if (text)
        platform::backend::setClipboardText(*text);
    return TRUE;
}

BOOL EmptyClipboard()
{
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!openHere(c))
        return FALSE;
    for (auto& [format, block] : c.data)
        GlobalFree(block);
    c.data.clear();
    // The window given to OpenClipboard becomes the owner here, not at opening.
    c.owner = c.opener;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!openHere(c))
        return nullptr;
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Null data was refused above, because this lookup creates the entry and
    // IsClipboardFormatAvailable goes by the entry's presence.
    HGLOBAL& slot = c.data[format];
    // Setting the same block again must not free it, as it stays in the slot.
    if (slot && slot != data)
        GlobalFree(slot);
    slot = data;
    if (format == CF_UNICODETEXT)
        c.textChanged = true;
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!openHere(c))
        return nullptr;
    auto it = c.data.find(format);
    return it == c.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.data.count(format) ? TRUE : FALSE;
}

HWND GetClipboardOwner()
{
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.owner;
}
