// Reading dragged data: text, file lists and object pointers.

#include "framework/win/vDropObject.h"

#include "framework/win/vLocalDrag.h"
#include "platform/sys/globalMemory.h"
#include "platform/user/clipboard.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vwin {

namespace {

// The bytes of a global memory block for as long as it lives.
class Locked {
public:
    explicit Locked(HGLOBAL block) : _block(block), _data(static_cast<const uint8_t*>(GlobalLock(block)))
    {
        // A failed lock gives size 0, so the bounds checks in the readers stop them before the
        // first byte.
        _size = _data ? GlobalSize(block) : 0;
    }
    ~Locked()
    {
        if (_data)
            GlobalUnlock(_block);
    }
    // A copy would unlock the block a second time for a single lock.
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    const uint8_t* data() const { return _data; }
    size_t size() const { return _size; }

private:
    HGLOBAL _block;
    const uint8_t* _data;
    size_t _size = 0;
};

// Wide text from `offset` up to its terminator or the end of the block; `end` receives where
// reading stopped (after the terminator when there was one).
vcore::str wideAt(const Locked& m, size_t offset, size_t* end)
{
    std::vector<char16_t> text;
    size_t i = offset;
    // Both bytes of a character must lie inside the block; an odd last byte is left unread, so 5
    // bytes give at most two characters.
    for (; i + 1 < m.size(); i += 2) {
        char16_t c;
        // Copied bytewise because the offset can come from the data itself and need not be aligned
        // for char16_t.
        std::memcpy(&c, m.data() + i, sizeof c);
        if (c == 0) {
            i += 2;
            break;
        }
        text.push_back(c);
    }
    if (end)
        *end = i;
    vcore::str s;
    s.setWStr(text.data(), static_cast<uint32_t>(text.size()));
    return s;
}

// The counterpart of wideAt for one-byte text. No code page is applied: byte 0xE9 becomes U+00E9,
// and the unsigned source keeps high bytes from being sign-extended.
vcore::str bytesAt(const Locked& m, size_t offset, size_t* end)
{
    std::vector<char16_t> text;
    size_t i = offset;
    for (; i < m.size(); ++i) {
        if (m.data()[i] == 0) {
            ++i;
            break;
        }
        text.push_back(static_cast<char16_t>(m.data()[i]));
    }
    if (end)
        *end = i;
    vcore::str s;
    s.setWStr(text.data(), static_cast<uint32_t>(text.size()));
    return s;
}

} // namespace

// FORMATETC's members run format, device, aspect, index, medium, so the initialiser's order
// differs from that of the parameters.
vFormat::vFormat(unsigned short format, DWORD medium, LONG index, DWORD aspect)
    : FORMATETC{static_cast<CLIPFORMAT>(format), nullptr, aspect, index, medium}
{
}

vDropObject::vDropObject(IDataObject* data) : com_<IDataObject>(static_cast<IUnknown*>(data))
{
}

bool vDropObject::canDecode(const FORMATETC& f)
{
    if (!_p)
        return false;
    // QueryGetData takes a non-const pointer, so it gets a copy and the caller's descriptor stays
    // untouched.
    FORMATETC copy = f;
    return _p->QueryGetData(&copy) == S_OK;
}

bool vDropObject::canDecode(int format)
{
    return canDecode(vFormat(static_cast<unsigned short>(format), TYMED_HGLOBAL, -1, DVASPECT_CONTENT));
}

// On true the caller owns the medium and must release it, after any Locked on its memory has gone.
// On false nothing is left to release.
bool vDropObject::fetch(int format, STGMEDIUM& medium)
{
    if (!_p)
        return false;
    vFormat f(static_cast<unsigned short>(format), TYMED_HGLOBAL, -1, DVASPECT_CONTENT);
    medium = STGMEDIUM{};
    if (_p->GetData(&f, &medium) != S_OK)
        return false;
    // Checks what was actually delivered, not only what was asked for. A medium of another kind is
    // released here, since callers release only after true.
    if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) {
        ReleaseStgMedium(&medium);
        return false;
    }
    return true;
}

bool vDropObject::canDecodeText()
{
    return canDecode(dropFormat::text) || canDecode(dropFormat::oemText) || canDecode(dropFormat::unicodeText);
}

bool vDropObject::decodeText(vcore::str& text)
{
    int format = 0;
    // The first format offered is final: if fetching it then fails, the others are not tried and
    // `text` stays unchanged. A format of 0 means that none was offered.
    for (int f : {dropFormat::unicodeText, dropFormat::text, dropFormat::oemText}) {
        if (canDecode(f)) {
            format = f;
            break;
        }
    }
    STGMEDIUM medium;
    if (!format || !fetch(format, medium))
        return false;
    {
        // The inner scope ends the lock before ReleaseStgMedium frees the memory.
        Locked m(medium.hGlobal);
        text = format == dropFormat::unicodeText ? wideAt(m, 0, nullptr) : bytesAt(m, 0, nullptr);
    }
    ReleaseStgMedium(&medium);
    return true;
}

bool vDropObject::canDecodeFiles()
{
    return canDecode(dropFormat::files);
}

// True means that the header could be read, so an empty list also answers true. Names "a" and "b"
// with separator ';' append "a;b;" to what `list` already holds.
bool vDropObject::decodeFiles(vcore::str& list, char16_t separator)
{
    STGMEDIUM medium;
    if (!canDecodeFiles() || !fetch(dropFormat::files, medium))
        return false;
    bool read = false;
    {
        Locked m(medium.hGlobal);
        DROPFILES header{};
        if (m.data() && m.size() >= sizeof header) {
            std::memcpy(&header, m.data(), sizeof header);
            read = true;
            // The offset comes from the data; one at or past the block's end fails the loop test
            // and yields no names.
            size_t at = header.pFiles;
            // The list ends with an empty name, or where the block ends.
            while (at < m.size()) {
                size_t next = at;
                const vcore::str name = header.fWide ? wideAt(m, at, &next) : bytesAt(m, at, &next);
                // A name that is not empty moves `next` forward by at least one character, so the
                // loop always ends, even without a closing empty name.
                if (name.len() == 0)
                    break;
                list += name.getWCStr();
                list.appendChar(separator);
                at = next;
            }
        }
    }
    ReleaseStgMedium(&medium);
    return read;
}

bool vDropObject::canDecodePointer(const char16_t* type)
{
    // Needs both formats: the pointer itself, and the text that carries its type name.
    if (!canDecode(dropFormat::pointer) || !canDecode(dropFormat::text) || !vLocalDrag::running(_p))
        return false;
    if (!type)
        return true;
    vcore::str decoded;
    return decodeText(decoded) && decoded.equal(type);
}

// The type is decoded before the pointer, so `type` may already be overwritten when the result is
// false.
bool vDropObject::decodePointer(vcore::str& type, void** object)
{
    if (object)
        *object = nullptr;
    if (!object || !vLocalDrag::running(_p) || !decodeText(type))
        return false;
    STGMEDIUM medium;
    if (!fetch(dropFormat::pointer, medium))
        return false;
    bool read = false;
    {
        Locked m(medium.hGlobal);
        // A block too short for a pointer leaves *object null and the result false.
        if (m.data() && m.size() >= sizeof(void*)) {
            std::memcpy(object, m.data(), sizeof(void*));
            read = true;
        }
    }
    ReleaseStgMedium(&medium);
    return read;
}

} // namespace vwin
