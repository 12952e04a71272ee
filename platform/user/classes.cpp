// Window classes: one process-wide table, names compared without regard to ASCII case.

#include "platform/sys/errors.h"
#include "platform/user/internal/windowSystem.h"

#include <algorithm>

using namespace platform::user;
using platform::internal::systemLock;

namespace {

// Registers, finds, describes and removes window classes in the table held by the shared window
// system state. The table's key is the name in lower case, while the record keeps the name as
// given, its atom and the values from the caller's structure. Registering, unregistering and
// querying go through findClassLocked, which takes a name or an atom and needs systemLock held
// around it. A call that fails sets the last error and answers 0.
constexpr size_t kMaxClassName = 256;
constexpr int kMaxExtraBytes = 40000;

// Tells an atom from a text pointer by value alone, without reading through it. Null counts as an
// atom too, so callers test for null first.
bool isAtom(LPCWSTR name)
{
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

// Builds the table key: "MyButton" and "MYBUTTON" both become "mybutton". Letters outside A to Z
// stay as they are, so names that differ in the case of an accented letter are different classes.
std::u16string folded(LPCWSTR name)
{
    std::u16string out;
    for (; *name; ++name)
        out.push_back(*name >= u'A' && *name <= u'Z' ? *name - u'A' + u'a' : *name);
    return out;
}

} // namespace

namespace platform::user {

std::shared_ptr<WindowClass> findClassLocked(LPCWSTR name)
{
    auto& classes = windowSystemLocked().classes;
    if (isAtom(name)) {
        const auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        // The table is keyed by name, so an atom is found by walking the entries.
        for (auto& [key, c] : classes)
            if (c->atom == atom)
                return c;
        return nullptr;
    }
    auto it = classes.find(folded(name));
    return it == classes.end() ? nullptr : it->second;
}

} // namespace platform::user

ATOM RegisterClassExW(const WNDCLASSEXW* wc)
{
    // The size must match exactly. Extra byte counts from 0 to 40000 pass, both ends included. The
    // atom test also keeps the string copy below from reading through a small number as if it were
    // a pointer.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || isAtom(wc->lpszClassName) ||
        !wc->lpfnWndProc || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbClsExtra > kMaxExtraBytes ||
        wc->cbWndExtra > kMaxExtraBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string name(wc->lpszClassName);
    // A name of 256 characters is accepted, one of 257 is not.
    if (name.empty() || name.size() > kMaxClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SystemGuard guard(systemLock());
    WindowSystem& ws = windowSystemLocked();
    // Looked up under the same lock as the insertion below, so two threads cannot both register
    // one name.
    if (findClassLocked(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // Atoms of 0xC000 and up; one freed by unregistering may be given out again.
    ATOM atom = 0;
    // 0x4000 tries cover 0xC000 to 0xFFFF exactly once, wherever nextAtom stands. After 0xFFFF the
    // counter wraps to 0xC000, and atoms still in use are passed over.
    for (unsigned tries = 0; tries < 0x4000 && atom == 0; ++tries) {
        const ATOM candidate = ws.nextAtom;
        ws.nextAtom = ws.nextAtom == 0xFFFF ? 0xC000 : ws.nextAtom + 1;
        if (!findClassLocked(MAKEINTATOM(candidate)))
            atom = candidate;
    }
    if (atom == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->name = name;
    c->atom = atom;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->classExtra = wc->cbClsExtra;
    c->windowExtra = wc->cbWndExtra;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->iconSmall = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    ws.classes[folded(wc->lpszClassName)] = std::move(c);
    return atom;
}

ATOM RegisterClassW(const WNDCLASSW* wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Filled by position, so the order must follow WNDCLASSEXW; the last value, the small icon, is
    // null.
    const WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra,
                         wc->hInstance, wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName,
                         wc->lpszClassName, nullptr};
    return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    if (!className) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SystemGuard guard(systemLock());
    std::shared_ptr<WindowClass> c = findClassLocked(className);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (c->system) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (c->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    auto& classes = windowSystemLocked().classes;
    // The class may have been named by its atom, which is no table key, so the entry is found by
    // its record. The local pointer keeps that record alive past the erase.
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (it->second == c) {
            classes.erase(it);
            break;
        }
    }
    return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* out)
{
    if (!className || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SystemGuard guard(systemLock());
    std::shared_ptr<WindowClass> c = findClassLocked(className);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // The name pointer stays valid while the class is registered.
    *out = WNDCLASSEXW{sizeof(WNDCLASSEXW), c->style, c->proc, c->classExtra, c->windowExtra, c->instance,
                       c->icon, c->cursor, c->background, nullptr, c->name.c_str(), c->iconSmall};
    // The atom serves as the TRUE answer, since registered atoms are never 0.
    return c->atom;
}

int GetClassNameW(HWND window, LPWSTR buffer, int size)
{
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    SystemGuard guard(systemLock());
    WindowRecord* w = findWindowOrDesktopLocked(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A record without a class answers with the desktop's class name.
    const std::u16string name = w->windowClass ? w->windowClass->name : u"#32769";
    // One place is kept for the terminator: "Button" into a buffer of 4 gives "But" and answers 3.
    // A size of 1 gives an empty text and answers 0.
    const int n = std::min(static_cast<int>(name.size()), size - 1);
    std::copy_n(name.begin(), n, buffer);
    buffer[n] = 0;
    return n;
}
