/*
 * Provides an automation object, with its class factory and registration, for tests that drive a
 * server by member names. The server registers the factory under a class id and a program id; a
 * client's request reaches the factory, which makes an object on the server's shared state. The
 * object describes its members through type information built from a static table and carries out
 * calls in Invoke. What it was passed and how many objects live is written to that state, where a
 * test can read it, so the state must outlive the objects and the factory.
 */
#include "framework/win/tests/automationServer.h"

#include "platform/com/apartment.h"
#include "platform/com/classes.h"
#include "platform/com/typeInfo.h"

#include <stdexcept>

namespace vtest {

// The class object and the program id are both registered under this id, which is how the name
// leads to the factory.
const CLSID kAutomationClass = {0x5E7A1C20, 0x0B1D, 0x4F2A, {0x9C, 0x3E, 0x6A, 0x7B, 0x8C, 0x9D, 0x0E, 0x1F}};

namespace {

// A property has one id for reading and writing; Invoke tells the two apart by its flags.
enum Member : DISPID { kCaption = 1, kItem = 2, kVisible = 3, kAdd = 4, kIncrement = 5, kFault = 6 };

// The tables want pointers to non-const text. The cast removes const from literals, so nothing may
// write through the result.
OLECHAR* text(const char16_t* s)
{
    return const_cast<OLECHAR*>(s);
}

PARAMDATA gValue[] = {{text(u"value"), VT_BSTR}};
PARAMDATA gIndex[] = {{text(u"index"), VT_I4}};
PARAMDATA gFlag[] = {{text(u"flag"), VT_BOOL}};
PARAMDATA gAddends[] = {{text(u"a"), VT_VARIANT}, {text(u"b"), VT_VARIANT}, {text(u"c"), VT_VARIANT}};
PARAMDATA gCounter[] = {{text(u"counter"), VT_I4}};
// Eight rows describe six members, as Caption and Visible have a read row and a write row under
// one id. The argument count in a row must match its parameter table, as 3 does for gAddends. A
// new member needs a row here, an id above and a case in Invoke.
METHODDATA gMembers[] = {
    {text(u"Caption"), nullptr, kCaption, 7, CC_STDCALL, 0, DISPATCH_PROPERTYGET, VT_BSTR},
    {text(u"Caption"), gValue, kCaption, 8, CC_STDCALL, 1, DISPATCH_PROPERTYPUT, VT_EMPTY},
    {text(u"Item"), gIndex, kItem, 9, CC_STDCALL, 1, DISPATCH_PROPERTYGET, VT_I4},
    {text(u"Visible"), nullptr, kVisible, 10, CC_STDCALL, 0, DISPATCH_PROPERTYGET, VT_BOOL},
    {text(u"Visible"), gFlag, kVisible, 11, CC_STDCALL, 1, DISPATCH_PROPERTYPUT, VT_EMPTY},
    {text(u"Add"), gAddends, kAdd, 12, CC_STDCALL, 3, DISPATCH_METHOD, VT_I4},
    {text(u"Increment"), gCounter, kIncrement, 13, CC_STDCALL, 1, DISPATCH_METHOD, VT_EMPTY},
    {text(u"Fault"), nullptr, kFault, 14, CC_STDCALL, 0, DISPATCH_METHOD, VT_EMPTY},
};

// Looks through one level of reference to a variant, then reads a 32-bit integer held directly or
// by pointer. A reference to a variant holding 7 gives 7; other types, such as a string, give 0.
int32_t numberOf(const VARIANT& v)
{
    const VARIANT& x = v.vt == (VT_BYREF | VT_VARIANT) ? *v.pvarVal : v;
    switch (x.vt) {
    case VT_I4:
        return x.lVal;
    case VT_I4 | VT_BYREF:
        return *x.plVal;
    default:
        return 0;
    }
}

// The count starts at 1 for whoever makes the object, and the private destructor leaves Release as
// the way to end it. Each object adds itself to the state's live count and takes itself off when
// destroyed, so a leaked reference shows there.
class AutomationObject final : public IDispatch {
public:
    explicit AutomationObject(AutomationState& state) : state_(state)
    {
        ++state_.alive;
        INTERFACEDATA data{gMembers, sizeof gMembers / sizeof *gMembers};
        CreateDispTypeInfo(&data, 0, &info_);
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The new count is kept in a local because refs_ no longer exists after the delete.
        const ULONG left = --refs_;
        if (!left)
            delete this;
        return left;
    }

    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override
    {
        if (index != 0)
            return DISP_E_BADINDEX;
        // The caller receives a reference of its own and has to release it; the object keeps the
        // one it was built with.
        info_->AddRef();
        *info = info_;
        return S_OK;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        return DispGetIDsOfNames(info_, names, count, ids);
    }

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override
    {
        state_.lastArgs.clear();
        // Arguments arrive last first, so walking the array from its end restores the order of the
        // call: Add(1, 2, 3) arrives as 3, 2, 1 and is recorded as 1, 2, 3.
        for (UINT i = params->cArgs; i > 0; --i)
            state_.lastArgs.push_back(params->rgvarg[i - 1]);
        const bool put = flags & DISPATCH_PROPERTYPUT;
        // By the automation convention, a property write marks its new value as the one named
        // argument, DISPID_PROPERTYPUT; a write without that mark is refused before the state
        // changes.
        if (put && (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
            return DISP_E_BADPARAMCOUNT;
        switch (id) {
        case kCaption:
            if (put) {
                if (params->rgvarg[0].vt != VT_BSTR)
                    return DISP_E_TYPEMISMATCH;
                // A null BSTR is a valid empty string, so it must not be handed to the caption as
                // a pointer.
                state_.caption = params->rgvarg[0].bstrVal ? params->rgvarg[0].bstrVal : u"";
                return S_OK;
            }
            result->vt = VT_BSTR;
            // A fresh string that belongs to the caller, who frees it with the result.
            result->bstrVal = SysAllocString(state_.caption.c_str());
            return S_OK;
        case kItem:
            if (params->cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            result->vt = VT_I4;
            // Ten times the index, so a test can tell that its index arrived: Item(4) gives 40.
            result->lVal = numberOf(params->rgvarg[0]) * 10;
            return S_OK;
        case kVisible:
            if (put) {
                // A value of another type counts as false instead of being refused, unlike in
                // Caption.
                state_.visible = params->rgvarg[0].vt == VT_BOOL && params->rgvarg[0].boolVal != VARIANT_FALSE;
                return S_OK;
            }
            result->vt = VT_BOOL;
            result->boolVal = state_.visible ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        case kAdd:
            if (!(flags & DISPATCH_METHOD) || params->cArgs != 3)
                return DISP_E_BADPARAMCOUNT;
            // A caller that does not want the sum may pass no result. The reversed argument order
            // does not matter to an addition.
            if (result) {
                result->vt = VT_I4;
                result->lVal = numberOf(params->rgvarg[0]) + numberOf(params->rgvarg[1]) + numberOf(params->rgvarg[2]);
            }
            return S_OK;
        case kIncrement: {
            if (params->cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            VARIANT& counter = params->rgvarg[0];
            // A counter by reference is raised in the caller's own variable. One by value is
            // raised in the argument array, so the caller sees 5 become 6 by reading the array
            // back after the call.
            if (counter.vt == (VT_I4 | VT_BYREF))
                ++*counter.plVal;
            else if (counter.vt == VT_I4)
                ++counter.lVal; // handed back through the argument array
            else
                return DISP_E_TYPEMISMATCH;
            return S_OK;
        }
        case kFault:
            // Leaves Invoke as a C++ exception instead of a failure code, so a test can see how
            // the calling side copes with one.
            throw std::runtime_error("the member fails on purpose");
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    ~AutomationObject()
    {
        info_->Release();
        --state_.alive;
    }

    AutomationState& state_;
    ITypeInfo* info_ = nullptr;
    std::atomic<ULONG> refs_{1};
};

// Makes a new object on the shared state for each request; it counts references as the object
// does, starting with the one its creator holds.
class AutomationFactory final : public IClassFactory {
public:
    explicit AutomationFactory(AutomationState& state) : state_(state) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (!left)
            delete this;
        return left;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        AutomationObject* made = new AutomationObject(state_);
        // The new object starts with one reference and a successful query adds the client's. The
        // release then drops the first, which leaves the client as sole owner, or destroys the
        // object when the interface was refused.
        const HRESULT hr = made->QueryInterface(iid, object);
        made->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    ~AutomationFactory() = default;
    AutomationState& state_;
    std::atomic<ULONG> refs_{1};
};

} // namespace

AutomationServer::AutomationServer() : factory_(new AutomationFactory(state_))
{
    // A server registers from an apartment, as a program does after its start.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Registered for both contexts because iDispatch can ask for a local server or an in-process
    // one; multiple use lets one registration serve repeated requests.
    CoRegisterClassObject(kAutomationClass, factory_, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                          &cookie_);
    platform::registerProgId(kAutomationProgId, kAutomationClass);
}

AutomationServer::~AutomationServer()
{
    // Undoes the registration in reverse: first the name, then the class object, and last the
    // reference held since construction.
    platform::unregisterProgId(kAutomationProgId);
    CoRevokeClassObject(cookie_);
    factory_->Release();
}

IDispatch* AutomationServer::makeObject()
{
    // Goes around the factory and the registration. The object comes with one reference, which the
    // caller must release.
    return new AutomationObject(state_);
}

} // namespace vtest
