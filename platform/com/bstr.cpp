/*
 * Allocates length-prefixed strings and plain task memory on the C heap. A BSTR points at its
 * text, and its byte count sits in the four bytes before it, so the length and free functions step
 * back from the pointer to reach the count or the block. They must be given only pointers made
 * here.
 */
#include "platform/com/oleauto.h"

#include <cstdlib>
#include <cstring>

namespace {

// The byte count and the text share one block: [count][text][terminator].
BSTR allocBytes(const void* source, UINT bytes)
{
    // Room for the count, the bytes and a two-byte terminator, rounded to whole characters.
    const size_t total = sizeof(uint32_t) + bytes + sizeof(OLECHAR) + (bytes & 1);
    // Three bytes take 4 + 3 + 2 + 1 = 10.
    auto* block = static_cast<unsigned char*>(std::malloc(total));
    if (!block)
        return nullptr;
    const uint32_t count = bytes;
    std::memcpy(block, &count, sizeof count);
    unsigned char* text = block + sizeof count;
    // Without a source the caller gets zeroed text of the full length to fill in.
    if (source)
        std::memcpy(text, source, bytes);
    else
        std::memset(text, 0, bytes);
    std::memset(text + bytes, 0, sizeof(OLECHAR) + (bytes & 1));
    return reinterpret_cast<BSTR>(text);
}

uint32_t byteCount(BSTR text)
{
    uint32_t count = 0;
    std::memcpy(&count, reinterpret_cast<unsigned char*>(text) - sizeof count, sizeof count);
    return count;
}

UINT textLength(const OLECHAR* text)
{
    UINT n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace

extern "C" BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    return SysAllocStringLen(text, textLength(text));
}

extern "C" BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    // The largest length allowed doubles to 0x7ffffffe bytes, which still fits a UINT.
    if (length > 0x3fffffffu)
        return nullptr;
    return allocBytes(text, length * static_cast<UINT>(sizeof(OLECHAR)));
}

extern "C" BSTR SysAllocStringByteLen(const char* bytes, UINT length)
{
    if (length > 0x7ffffff0u)
        return nullptr;
    return allocBytes(bytes, length);
}

extern "C" BOOL SysReAllocString(BSTR* target, const OLECHAR* text)
{
    if (!target)
        return FALSE;
    // The copy comes before the free, so `text` may point into the old string, and a failed
    // allocation leaves the target untouched. A null `text` frees the target and sets it to null.
    BSTR fresh = SysAllocString(text);
    if (text && !fresh)
        return FALSE;
    SysFreeString(*target);
    *target = fresh;
    return TRUE;
}

extern "C" void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t));
}

extern "C" UINT SysStringLen(BSTR text)
{
    // An odd byte count rounds down: 5 bytes are 2 characters.
    return text ? byteCount(text) / sizeof(OLECHAR) : 0;
}

extern "C" UINT SysStringByteLen(BSTR text)
{
    return text ? byteCount(text) : 0;
}

extern "C" void* CoTaskMemAlloc(SIZE_T bytes)
{
    // A request for zero bytes still yields a block of its own, so null means failure alone.
    return std::malloc(bytes ? bytes : 1);
}

extern "C" void* CoTaskMemRealloc(void* block, SIZE_T bytes)
{
    return std::realloc(block, bytes ? bytes : 1);
}

extern "C" void CoTaskMemFree(void* block)
{
    std::free(block);
}
