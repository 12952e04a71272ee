// OLE pictures decoded from streams.

#include "platform/com/picture.h"

#include "platform/gdi/objects.h"
#include "platform/gdi/pictures.h"
#include "platform/internal/handleTable.h"
#include "platform/sys/debugLog.h"

#include <atomic>
#include <new>
#include <vector>

namespace {

// Picture files larger than this are not read; no picture a program shows comes near it.
constexpr uint64_t kMaxPictureFile = 256ull * 1024 * 1024;

// Owns one bitmap for its whole life. The count starts at one, which is the reference
// OleLoadPicture hands out without a further AddRef; the private destructor leaves Release as the
// way to end it.
class BitmapPicture final : public IPicture {
public:
    explicit BitmapPicture(HBITMAP bitmap) : bitmap_(bitmap) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IPicture) {
            *object = static_cast<IPicture*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The new count is kept in a local because `refs_` is gone after the delete.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // Gives out the handle's number, not a copy of the bitmap, so it must not be used after the
    // last Release.
    HRESULT get_Handle(OLE_HANDLE* handle) override
    {
        if (!handle)
            return E_POINTER;
        *handle = platform::internal::handleValue(bitmap_);
        return S_OK;
    }

private:
    ~BitmapPicture() { DeleteObject(bitmap_); }

    HBITMAP bitmap_;
    std::atomic<ULONG> refs_{1};
};

// The bytes to decode: `size` of them, or the rest of the stream; nothing when the stream
// gives fewer or more than a picture file may have.
bool readPictureBytes(IStream* stream, LONG size, std::vector<uint8_t>& out)
{
    uint64_t wanted = size > 0 ? static_cast<uint64_t>(size) : 0;
    if (size <= 0) {
        STATSTG stat{};
        ULARGE_INTEGER here{};
        if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &here)))
            return false;
        // A stream of 1000 bytes standing at 200 leaves 800. A position at or past the end gives
        // 0, refused below, where a plain subtraction would wrap around.
        wanted = stat.cbSize.QuadPart > here.QuadPart ? stat.cbSize.QuadPart - here.QuadPart : 0;
    }
    // Tested before the buffer is sized, so an oversized request allocates nothing; the limit also
    // keeps every count within the ULONG that Read takes.
    if (wanted == 0 || wanted > kMaxPictureFile)
        return false;
    try {
        out.resize(static_cast<size_t>(wanted));
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t got = 0;
    // Read may give less than asked, so the loop goes on from `got`. A failure or an empty read
    // ends it and keeps what came: 300 bytes of 500 leave a buffer of 300.
    while (got < out.size()) {
        ULONG n = 0;
        if (FAILED(stream->Read(out.data() + got, static_cast<ULONG>(out.size() - got), &n)) || n == 0)
            break;
        got += n;
    }
    out.resize(got);
    return got > 0;
}

} // namespace

HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL, REFIID iid, void** picture)
{
    if (!picture)
        return E_POINTER;
    *picture = nullptr;
    if (!stream)
        return E_POINTER;
    // Refused before the stream is read, so its position stays where the caller left it.
    if (iid != IID_IUnknown && iid != IID_IPicture)
        return E_NOINTERFACE;
    std::vector<uint8_t> bytes;
    if (!readPictureBytes(stream, size, bytes))
        return CTL_E_INVALIDPICTURE;
    const std::optional<platform::Picture> decoded = platform::decodePicture(bytes.data(), bytes.size());
    // A PNG that decodes is still turned away, with the same answer as undecodable data.
    if (!decoded || decoded->format == platform::PictureFormat::Png) {
        platform::debugLog("com", "OleLoadPicture: %zu bytes are no picture it reads", bytes.size());
        return CTL_E_INVALIDPICTURE;
    }
    HBITMAP bitmap = platform::createPictureBitmap(*decoded);
    if (!bitmap)
        return E_OUTOFMEMORY;
    *picture = static_cast<IPicture*>(new BitmapPicture(bitmap));
    return S_OK;
}
