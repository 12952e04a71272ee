/*
 * Drives automation objects through IDispatch, with members looked up by name. Creating or taking
 * an object fills a list of function records from its type information; find() searches that list,
 * and get, put and method pass the record's id to Invoke. The records describe the object held at
 * the time, so the list is emptied on close and read again for the next object. Variadic calls are
 * gathered into a list first and then take the same path as calls with a ready list. Failures show
 * as an empty variant, false or null, and exceptions thrown by an object's Invoke are caught.
 */
#include "framework/win/iDispatch.h"

#include "platform/com/apartment.h"
#include "platform/com/classes.h"
#include "platform/com/typeInfo.h"
#include "platform/sys/debugLog.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vwin {

namespace {

// Local server without activating as the activator, then in-process server likewise.
constexpr DWORD kLocal = CLSCTX_LOCAL_SERVER | CLSCTX_DISABLE_AAA;
constexpr DWORD kInproc = CLSCTX_INPROC_SERVER | CLSCTX_DISABLE_AAA;
// In-process server and handler, local and remote server.
constexpr DWORD kAny = CLSCTX_ALL;

// Property reads and writes ask for the neutral locale, methods for this odd one: objects
// written for the scoring stations expect it.
constexpr LCID kPropertyLocale = 0;
constexpr LCID kMethodLocale = 0xFFFFFFFF;

// No function description list of a type goes beyond this.
constexpr UINT kMaxFuncs = 1024;

// Variadic argument pointers below this are small numbers passed by mistake.
constexpr uintptr_t kLowestPointer = 100;

char16_t upperAscii(char16_t c)
{
    // Only a to z change: 'a' is 97 and becomes 65, 'A'. Other letters must match exactly.
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

bool sameName(const char16_t* a, const char16_t* b)
{
    for (; *a && *b; ++a, ++b)
        if (upperAscii(*a) != upperAscii(*b))
            return false;
    // At least one text has ended here, so they are equal only if both have: "Run" against
    // "RunAll" compares the end with 'A' and fails.
    return *a == *b;
}

// An object's Invoke may throw; it counts as a failed call.
HRESULT invoke(IDispatch* object, DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result)
{
    try {
        // No exception details or argument position are asked for, so callers learn only the
        // result code.
        return object->Invoke(id, IID_NULL, lcid, flags, params, result, nullptr, nullptr);
    } catch (...) {
        platform::debugLog("com", "member %d of an automation object threw", static_cast<int>(id));
        return E_FAIL;
    }
}

} // namespace

iDispatch::iDispatch(const char16_t* id) : _interfaceId(IID_IDispatch)
{
    if (!id)
        return;
    close();
    _name = id;
    // The result is not checked: a program identifier cannot be resolved before the thread has an
    // apartment, and make() tries again when the id is still null.
    CLSIDFromString(id, &_classId);
    if (make(kLocal, kInproc))
        readTypeInfo();
}

iDispatch::iDispatch(const iDispatch& other)
    : com_<IDispatch>(other), _classId(other._classId), _name(other._name), _interfaceId(other._interfaceId)
{
    copyMembers(other);
}

iDispatch& iDispatch::operator=(const iDispatch& other)
{
    if (this == &other)
        return *this;
    com_<IDispatch>::operator=(other);
    _classId = other._classId;
    _name = other._name;
    _interfaceId = other._interfaceId;
    copyMembers(other);
    return *this;
}

iDispatch::~iDispatch()
{
    // Releases the object here, where an exception from its Release is caught and logged.
    close();
}

void iDispatch::close()
{
    IDispatch* object = detach();
    if (object) {
        try {
            object->Release();
        } catch (...) {
            platform::debugLog("com", "an automation object threw while being released");
        }
    }
    _funcs.clearAll();
}

// The second context is used only after the thread had to join an apartment and the first context
// failed again; any other first failure ends the attempt.
bool iDispatch::make(DWORD first, DWORD second)
{
    void* object = nullptr;
    HRESULT hr = CoCreateInstance(_classId, nullptr, first, _interfaceId.id(), &object);
    if (hr == CO_E_NOTINITIALIZED) {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // A program identifier could not be read outside an apartment either.
        if (_classId == GUID_NULL)
            CLSIDFromString(_name, &_classId);
        hr = CoCreateInstance(_classId, nullptr, first, _interfaceId.id(), &object);
        if (FAILED(hr))
            hr = CoCreateInstance(_classId, nullptr, second, _interfaceId.id(), &object);
    }
    if (FAILED(hr))
        return false;
    attach(static_cast<IUnknown*>(object));
    return initialized();
}

bool iDispatch::create(const char16_t* id, bool local, const char16_t* interface)
{
    close();
    _name = id;
    // Cleared so that an identifier that cannot be read does not leave the previous class in
    // place; make() also takes the null id as not yet resolved.
    _classId = GUID_NULL;
    CLSIDFromString(id, &_classId);
    // Without an interface text the one set earlier stays in force.
    if (interface)
        _interfaceId = interface;
    if (!make(local ? kLocal : kAny, local ? kInproc : kAny))
        return false;
    readTypeInfo();
    return true;
}

bool iDispatch::createInproc(const char16_t* id, bool, const char16_t* interface)
{
    close();
    _name = id;
    _classId = GUID_NULL;
    CLSIDFromString(id, &_classId);
    if (interface)
        _interfaceId = interface;
    void* object = nullptr;
    // Any failure leads to a second attempt here, not just a missing apartment as in make().
    if (FAILED(CoCreateInstance(_classId, nullptr, CLSCTX_INPROC_SERVER, _interfaceId.id(), &object))) {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (_classId == GUID_NULL)
            CLSIDFromString(id, &_classId);
        object = nullptr;
        if (FAILED(CoCreateInstance(_classId, nullptr, CLSCTX_INPROC_SERVER, _interfaceId.id(), &object)))
            return false;
    }
    attach(static_cast<IUnknown*>(object));
    readTypeInfo();
    return true;
}

bool iDispatch::ref(IUnknown* object)
{
    // The old object goes first, even when the new one is null. The caller must hold its own
    // reference to the new object, in case this holder had the last other one.
    close();
    if (!object)
        return false;
    void* dispatch = nullptr;
    if (FAILED(object->QueryInterface(IID_IDispatch, &dispatch)) || !dispatch)
        return false;
    attach(static_cast<IUnknown*>(dispatch));
    readTypeInfo();
    return true;
}

// False only without an object; one that offers no type information gives true and an empty list.
bool iDispatch::readTypeInfo()
{
    _funcs.clearAll();
    if (!_p)
        return false;
    UINT types = 0;
    if (FAILED(_p->GetTypeInfoCount(&types)))
        types = 0;
    for (UINT t = 0; t < types; ++t) {
        ITypeInfo* info = nullptr;
        if (FAILED(_p->GetTypeInfo(t, 0, &info)) || !info)
            continue;
        for (UINT i = 0; i < kMaxFuncs; ++i) {
            FUNCDESC* desc = nullptr;
            // An index past the last function fails, which is the normal end of the loop.
            if (FAILED(info->GetFuncDesc(i, &desc)) || !desc)
                break;
            BSTR name = nullptr;
            UINT names = 0;
            info->GetNames(desc->memid, &name, 1, &names);
            // A property that can be read and written usually has two descriptions with one name
            // and id, so the list may hold a name twice. A function without a name is kept under
            // the empty one.
            _funcs.add(new iDispatchFunc(names ? name : u"", desc->memid, desc->invkind, desc->cParams));
            if (names)
                SysFreeString(name);
            // The description belongs to the type information and must go back to it before that
            // is released.
            info->ReleaseFuncDesc(desc);
        }
        info->Release();
    }
    return true;
}

const char16_t* iDispatch::func(uint32_t i) const
{
    const iDispatchFunc* f = _funcs.object(i);
    return f ? f->getWCStr() : nullptr;
}

// The first record whose name matches, ignoring the case of ASCII letters, whatever its kind of
// call; null when there is none.
iDispatchFunc* iDispatch::find(const char16_t* name) const
{
    if (!name)
        return nullptr;
    for (uint32_t i = 0; i < _funcs.count(); ++i) {
        iDispatchFunc* f = _funcs.object(i);
        if (f && sameName(f->getWCStr(), name))
            return f;
    }
    return nullptr;
}

// 0 stands for an unknown name but is also the id of an object's default member (DISPID_VALUE);
// find() tells the two apart.
int iDispatch::idOf(const char16_t* name) const
{
    const iDispatchFunc* f = find(name);
    return f ? f->id : 0;
}

vcore::var iDispatch::get(iDispatchFunc* f)
{
    vcore::var result;
    if (!_p || !f)
        return result;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (FAILED(invoke(_p, f->id, kPropertyLocale, DISPATCH_PROPERTYGET, &none, &result)))
        result.setEmpty();
    return result;
}

vcore::var iDispatch::get(iDispatchFunc* f, const vcore::var& index)
{
    vcore::var result;
    if (!_p || !f)
        return result;
    // Invoke takes arguments through a pointer it may write to, so it gets a copy and the caller's
    // index stays unchanged.
    vcore::var argument(index);
    DISPPARAMS one{&argument, nullptr, 1, 0};
    if (FAILED(invoke(_p, f->id, kPropertyLocale, DISPATCH_PROPERTYGET, &one, &result)))
        result.setEmpty();
    return result;
}

bool iDispatch::put(iDispatchFunc* f, vcore::var& value)
{
    if (!_p || !f)
        return false;
    // Automation expects the new value of a property as a named argument with this id, hence one
    // argument and one name.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS one{&value, &named, 1, 1};
    return SUCCEEDED(invoke(_p, f->id, kPropertyLocale, DISPATCH_PROPERTYPUT, &one, nullptr));
}

bool iDispatch::method(iDispatchFunc* f, vcore::var* result, vcore::vars* args)
{
    if (!_p || !f)
        return false;
    // The count comes from the type information, not from the caller: missing arguments go as
    // default variants, surplus ones are ignored. With n = 3, argument 0 lands in slot 2 and
    // argument 2 in slot 0.
    const int n = f->params > 0 ? f->params : 0;
    // Arguments travel last first.
    std::unique_ptr<vcore::var[]> array(n ? new vcore::var[static_cast<size_t>(n)] : nullptr);
    if (args)
        for (int k = 0; k < n; ++k)
            if (vcore::var* v = args->object(static_cast<uint32_t>(k)))
                array[static_cast<size_t>(n - 1 - k)] = *v;
    if (result)
        result->setEmpty();
    DISPPARAMS params{array.get(), nullptr, static_cast<UINT>(n), 0};
    const HRESULT hr = invoke(_p, f->id, kMethodLocale, DISPATCH_METHOD, &params, result);
    // Copied back in the same reversed order, even after a failed call, so that values the object
    // changed reach the caller's list.
    if (args)
        for (int k = 0; k < n; ++k)
            if (vcore::var* v = args->object(static_cast<uint32_t>(k)))
                *v = array[static_cast<size_t>(n - 1 - k)];
    // Stricter than put(): another success code such as S_FALSE counts as false.
    return hr == S_OK;
}

bool iDispatch::methodArgs(iDispatchFunc* f, vcore::var* result, va_list ap)
{
    vcore::vars list(64);
    // The caller must end the arguments with a null pointer; without it the loop reads past them.
    while (vcore::var* v = va_arg(ap, vcore::var*)) {
        // A plain 5 passed in place of a variant's address is caught here and ends the program; 0
        // has already ended the loop.
        if (reinterpret_cast<uintptr_t>(v) < kLowestPointer) {
            platform::debugLog("com", "a method argument is the number %u, not a variant",
                               static_cast<unsigned>(reinterpret_cast<uintptr_t>(v)));
            std::abort();
        }
        vcore::var& copy = list.add(v);
        // A text reached through a by-reference variant becomes a text of the call's own, as a
        // text variant does: the called object never writes through to the caller's variable.
        if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal && v->pvarVal->vt == VT_BSTR)
            copy.setS(v->pvarVal->bstrVal);
    }
    // The overload that takes a list is chosen over the variadic one. A null function is refused
    // there, after the arguments have been read.
    return method(f, result, &list);
}

bool iDispatch::method(iDispatchFunc* f, vcore::var* result, ...)
{
    va_list ap;
    va_start(ap, result);
    const bool ok = methodArgs(f, result, ap);
    va_end(ap);
    return ok;
}

bool iDispatch::method(const char16_t* name, vcore::var* result, ...)
{
    va_list ap;
    va_start(ap, result);
    const bool ok = methodArgs(find(name), result, ap);
    va_end(ap);
    return ok;
}

void iDispatch::copyMembers(const iDispatch& other)
{
    // The list is emptied before the other is read, so the two must be different objects;
    // assignment returns early for itself.
    _funcs.clearAll();
    for (uint32_t i = 0; i < other._funcs.count(); ++i)
        if (const iDispatchFunc* f = other._funcs.object(i))
            _funcs.add(new iDispatchFunc(*f));
}

} // namespace vwin
