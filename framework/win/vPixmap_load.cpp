// The pixmap's loaders: picture files and memory blocks through the system's decoders, icon
// and bitmap resources, and the choice of format when saving.

#include "framework/win/vPixmap.h"

#include "framework/core/file.h"
#include "framework/core/str.h"
#include "framework/win/internal/globalCopy.h"
#include "platform/com/picture.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/objects.h"
#include "platform/sys/files.h"
#include "platform/sys/globalMemory.h"
#include "platform/sys/modules.h"
#include "platform/user/window.h"

#include <new>
#include <vector>

namespace vwin {

namespace {

// Picture files larger than this are not read: no picture a station shows comes near it.
constexpr uint64_t kMaxPictureFile = 256ull * 1024 * 1024;

// Resource numbers below this stand for the program's own resources when no module is given.
constexpr uintptr_t kOwnResourceLimit = 32000;

// The whole of an existing file; nothing for a missing, empty or oversized one.
bool readWholeFile(const char16_t* path, std::vector<uint8_t>& out)
{
    vcore::file f(path, vcore::file::openExisting);
    f.access() = GENERIC_READ;
    if (!f.open(path))
        return false;
    // From the very start: a picture may begin with what a text file takes for a byte-order mark.
    const uint64_t size = f.len();
    if (size == 0 || size > kMaxPictureFile || !f.seek(0))
        return false;
    try {
        out.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t got = 0;
    while (got < out.size()) {
        uint32_t n = 0;
        if (!f.read(out.data() + got, static_cast<uint32_t>(out.size() - got), &n) || n == 0)
            break;
        got += n;
    }
    out.resize(got);
    return got > 0;
}

} // namespace

bool vPixmap::load(const void* data, uint32_t size)
{
    if (!data || size == 0)
        return false;
    HGLOBAL block = internal::globalCopy(data, size);
    if (!block)
        return false;
    IStream* stream = nullptr;
    // From here the stream owns the block and frees it with its last release.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
        GlobalFree(block);
        return false;
    }
    IPicture* picture = nullptr;
    const HRESULT hr = OleLoadPicture(stream, static_cast<LONG>(size), TRUE, IID_IPicture, reinterpret_cast<void**>(&picture));
    stream->Release();
    if (FAILED(hr) || !picture)
        return false;
    OLE_HANDLE handle = 0;
    picture->get_Handle(&handle);
    copy(reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(handle)));
    // The picture deletes its bitmap.
    picture->Release();
    return true;
}

bool vPixmap::load(HINSTANCE module, const char16_t* name, int w, int h)
{
#ifdef V_FRAMEWORK_CLASSIC
    if (!module && IS_INTRESOURCE(name) && reinterpret_cast<uintptr_t>(name) < kOwnResourceLimit)
        module = GetModuleHandleW(nullptr);
#else
    // The newer build looks small numbers up in the program and every other name among the
    // system's resources (32515 is the system's warning icon), always at the system icon size.
    module = IS_INTRESOURCE(name) && reinterpret_cast<uintptr_t>(name) < kOwnResourceLimit ? GetModuleHandleW(nullptr)
                                                                                          : nullptr;
    w = 0;
    h = 0;
    if (loadGdiplusResource(module, name))
        return true;
#endif
    if (HICON icon = LoadIconW(module, name)) {
        if (w == 0)
            w = GetSystemMetrics(SM_CXICON);
        if (h == 0)
            h = GetSystemMetrics(SM_CYICON);
        bool drawn = false;
        if (create(w, h, 32)) {
            fill(0);
            vPixmap mask(w, h, 32);
            DrawIconEx(mask, 0, 0, icon, w, h, 0, nullptr, DI_MASK | DI_COMPAT);
            drawn = DrawIconEx(_dc, 0, 0, icon, w, h, 0, nullptr, DI_IMAGE | DI_COMPAT) != FALSE;
            // Where the mask is black the icon covers what lies below: opaque. The mask's
            // colour bytes decide; its alpha byte is whatever drawing left there.
            const uint32_t* m = mask.pixels();
            for (size_t i = 0, n = m ? pixelCount() : 0; i < n; ++i)
                if ((m[i] & 0x00FFFFFF) == 0)
                    _pixels[i] |= 0xFF000000;
        }
        DestroyIcon(icon);
        return drawn;
    }
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(module, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap)
        return false;
    const bool copied = copy(bitmap);
    DeleteObject(bitmap);
    return copied;
}

bool vPixmap::load(const char16_t* path)
{
    if (!path || !*path)
        return false;
    if (load_tga(path))
        return true;
#ifndef V_FRAMEWORK_CLASSIC
    if (loadGdiplusFile(path))
        return true;
#endif
    std::vector<uint8_t> data;
    if (readWholeFile(path, data) && load(data.data(), static_cast<uint32_t>(data.size())))
        return true;
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_DEFAULTSIZE | LR_LOADFROMFILE));
    if (!bitmap)
        return false;
    copy(bitmap);
    DeleteObject(bitmap);
    return true;
}

bool vPixmap::save(const char16_t* path, int) const
{
    if (!_pixels || !path)
        return false;
    const vcore::str name(path);
    const int dot = name.findRChar(u'.');
    vcore::str pattern(dot < 0 ? u"*.BMP" : u"*");
    if (dot >= 0)
        pattern.append(name.getWCStr() + dot, name.len() - static_cast<uint32_t>(dot));
    pattern.upper();
    if (pattern.equal(u"*.TGA"))
        return save_tga(path);
    return false;
}

} // namespace vwin
