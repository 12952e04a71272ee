// Type information made from a server's table of members (CreateDispTypeInfo).

#include "platform/com/typeInfo.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Folds only A to Z, by adding 32: u'Q' (0x51) becomes u'q' (0x71). Other characters, accented
// letters included, come back unchanged, so outside ASCII two names match only when they are
// identical.
char16_t lowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// Compares without regard to ASCII case. `b` must be non-null and terminated; the loop stops at
// its terminator, so a shorter `b` is not read past its end.
bool sameName(const std::u16string& a, const OLECHAR* b)
{
    size_t i = 0;
    for (; i < a.size(); ++i)
        if (!b[i] || lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    // All of `a` matched, so `b` must end here too: "Add" against "Adder" gets this far and is
    // refused.
    return b[i] == 0;
}

struct Param {
    std::u16string name;
    VARTYPE vt;
};

// One row of the server's table, copied with its strings so that the type information does not
// depend on the table's lifetime. `slot` is an index into the vtable, not a byte offset, and
// `kind` holds the row's wFlags.
struct Member {
    std::u16string name;
    std::vector<Param> params;
    DISPID dispid;
    UINT slot;
    CALLCONV cc;
    WORD kind;
    VARTYPE result;
};

// A function description with the parameter descriptions it points to.
struct FuncBlock {
    // Points into `params` through lprgelemdescParam, so the two live and die together and
    // `params` must not grow once that pointer is set.
    FUNCDESC desc{};
    std::vector<ELEMDESC> params;
};

// Answers every query from `members_`, which is const after construction and so is read without a
// lock. `lock_` guards only the two maps of descriptions handed out; the count is atomic.
class DispTypeInfo final : public ITypeInfo {
public:
    DispTypeInfo(std::vector<Member> members, LCID lcid) : members_(std::move(members)), lcid_(lcid) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ITypeInfo) {
            *object = static_cast<ITypeInfo*>(this);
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
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetTypeAttr(TYPEATTR** attr) override
    {
        if (!attr)
            return E_INVALIDARG;
        auto made = std::make_unique<TYPEATTR>();
        made->lcid = lcid_;
        made->memidConstructor = MEMBERID_NIL;
        made->memidDestructor = MEMBERID_NIL;
        made->typekind = TKIND_INTERFACE;
        made->cFuncs = static_cast<WORD>(members_.size());
        // Size in bytes, from the highest slot in use: with slot 4 as the highest and 8-byte
        // pointers, 5 * 8 = 40.
        made->cbSizeVft = static_cast<WORD>(slotCount() * sizeof(void*));
        made->cbAlignment = sizeof(void*);
        made->tdescAlias.vt = VT_EMPTY;
        *attr = made.get();
        // The map takes ownership under the raw pointer the caller received. Moving the unique_ptr
        // does not move the TYPEATTR, so that pointer stays good until ReleaseTypeAttr or the end
        // of this object.
        std::lock_guard<std::mutex> guard(lock_);
        attrs_[*attr] = std::move(made);
        return S_OK;
    }

    HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) override
    {
        if (!desc)
            return E_INVALIDARG;
        *desc = nullptr;
        if (index >= members_.size())
            return TYPE_E_ELEMENTNOTFOUND;
        const Member& m = members_[index];
        auto block = std::make_unique<FuncBlock>();
        // The vector is filled completely before its data() is taken below; a later push_back
        // could reallocate it and leave the description pointing at freed memory.
        for (const Param& p : m.params) {
            ELEMDESC e{};
            e.tdesc.vt = p.vt;
            block->params.push_back(e);
        }
        FUNCDESC& d = block->desc;
        d.memid = m.dispid;
        d.lprgelemdescParam = block->params.empty() ? nullptr : block->params.data();
        d.funckind = FUNC_VIRTUAL;
        d.invkind = static_cast<INVOKEKIND>(m.kind);
        d.callconv = m.cc;
        d.cParams = static_cast<SHORT>(m.params.size());
        // The slot index becomes a byte offset: slot 3 gives 24 with 8-byte pointers.
        d.oVft = static_cast<SHORT>(m.slot * sizeof(void*));
        d.elemdescFunc.tdesc.vt = m.result;
        *desc = &d;
        std::lock_guard<std::mutex> guard(lock_);
        // Keyed by the address of `desc` inside the block, so ReleaseFuncDesc can find the whole
        // block, parameters included, from the pointer the caller holds.
        funcs_[*desc] = std::move(block);
        return S_OK;
    }

    HRESULT GetVarDesc(UINT, VARDESC** desc) override
    {
        if (!desc)
            return E_INVALIDARG;
        // Members listed by a server are all functions.
        *desc = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }

    HRESULT GetNames(MEMBERID memid, BSTR* names, UINT max, UINT* count) override
    {
        if (!names || !count)
            return E_INVALIDARG;
        *count = 0;
        const Member* m = find(memid);
        if (!m)
            return TYPE_E_ELEMENTNOTFOUND;
        // The member's own name comes first, then its parameters in declaration order. With `max`
        // 2, a member with three parameters yields its name and the first parameter's, and `count`
        // is 2. The strings are new BSTRs that the caller frees.
        std::vector<const std::u16string*> all{&m->name};
        for (const Param& p : m->params)
            all.push_back(&p.name);
        for (UINT i = 0; i < max && i < all.size(); ++i) {
            names[i] = SysAllocString(all[i]->c_str());
            ++*count;
        }
        return S_OK;
    }

    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override
    {
        if (!names || !ids || count == 0)
            return E_INVALIDARG;
        // Every id is set before the search, so a failed lookup leaves no entry undefined and the
        // loop below can recognise the names it did not find.
        for (UINT i = 0; i < count; ++i)
            ids[i] = MEMBERID_NIL;
        const Member* m = nullptr;
        // names[0] is the member and the later entries are its parameters. The search stops at the
        // first match, so among members of the same name the earliest in the table answers.
        for (const Member& candidate : members_)
            if (names[0] && sameName(candidate.name, names[0])) {
                m = &candidate;
                break;
            }
        if (!m)
            return DISP_E_UNKNOWNNAME;
        ids[0] = m->dispid;
        HRESULT hr = S_OK;
        // A parameter's id is its position in the list. For a member Move(x, y), the names "Move",
        // "Y", "z" give its dispid, 1 and MEMBERID_NIL, with DISP_E_UNKNOWNNAME as the answer; the
        // ids that were found stay filled in.
        for (UINT i = 1; i < count; ++i) {
            for (size_t k = 0; k < m->params.size(); ++k)
                if (names[i] && sameName(m->params[k].name, names[i]))
                    ids[i] = static_cast<MEMBERID>(k);
            if (ids[i] == MEMBERID_NIL)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    void ReleaseTypeAttr(TYPEATTR* attr) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        attrs_.erase(attr);
    }
    void ReleaseFuncDesc(FUNCDESC* desc) override
    {
        // Erasing the entry destroys the FuncBlock, and with it the parameter array the
        // description pointed to.
        std::lock_guard<std::mutex> guard(lock_);
        funcs_.erase(desc);
    }
    void ReleaseVarDesc(VARDESC*) override {}

private:
    // Private, so that the object can end only through Release.
    ~DispTypeInfo() = default;

    const Member* find(MEMBERID memid) const
    {
        for (const Member& m : members_)
            if (m.dispid == memid)
                return &m;
        return nullptr;
    }
    // One more than the highest slot, not the number of members: slots 0 and 5 give 6. An empty
    // table gives 0.
    UINT slotCount() const
    {
        UINT n = 0;
        for (const Member& m : members_)
            n = std::max(n, m.slot + 1);
        return n;
    }

    const std::vector<Member> members_;
    const LCID lcid_;
    std::atomic<ULONG> refs_{1};
    // What was handed out and not yet given back; a pointer the caller never had is ignored.
    std::mutex lock_;
    std::map<TYPEATTR*, std::unique_ptr<TYPEATTR>> attrs_;
    std::map<FUNCDESC*, std::unique_ptr<FuncBlock>> funcs_;
};

} // namespace

// Copies the whole table before creating the object, so a bad row fails the call with `*info`
// still null. The new object starts with a count of one, which belongs to the caller.
HRESULT CreateDispTypeInfo(INTERFACEDATA* data, LCID lcid, ITypeInfo** info)
{
    if (!info)
        return E_INVALIDARG;
    *info = nullptr;
    // A null method table is accepted when cMembers is 0; the result then has no functions.
    if (!data || (data->cMembers && !data->pmethdata))
        return E_INVALIDARG;
    std::vector<Member> members;
    for (UINT i = 0; i < data->cMembers; ++i) {
        const METHODDATA& md = data->pmethdata[i];
        if (!md.szName || (md.cArgs && !md.ppdata))
            return E_INVALIDARG;
        Member m{md.szName, {}, md.dispid, md.iMeth, md.cc, md.wFlags, md.vtReturn};
        for (UINT k = 0; k < md.cArgs; ++k)
            m.params.push_back(Param{md.ppdata[k].szName ? md.ppdata[k].szName : u"", md.ppdata[k].vt});
        members.push_back(std::move(m));
    }
    *info = new DispTypeInfo(std::move(members), lcid);
    return S_OK;
}

HRESULT DispGetIDsOfNames(ITypeInfo* info, LPOLESTR* names, UINT count, DISPID* ids)
{
    if (!info)
        return E_INVALIDARG;
    return info->GetIDsOfNames(names, count, ids);
}
