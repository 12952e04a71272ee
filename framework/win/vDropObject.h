#pragma once

#include "framework/core/export.h"
#include "framework/core/str.h"
#include "framework/win/com_.h"
#include "platform/com/dataObject.h"

#include <cstdint>

namespace vwin {

// A format descriptor of a data transfer: no target device, always.
struct V_EXPORT vFormat : FORMATETC {
    vFormat(unsigned short format, DWORD medium, LONG index, DWORD aspect);
};

// Clipboard formats the decoders read.
namespace dropFormat {
constexpr int text = 1;        // 8-bit text
constexpr int oemText = 7;
constexpr int unicodeText = 13;
constexpr int files = 15;      // a list of file names
constexpr int pointer = 513;   // an object pointer of this process, tagged with its type as 8-bit text
} // namespace dropFormat

// The data object of a drag, held with one reference, and the decoders that read text, file
// lists and object pointers out of it. Every rendering is read within the size of its memory
// block, whatever the data claims.
class V_EXPORT vDropObject : public com_<IDataObject> {
public:
    // Asks `data` (borrowed; may be null) for the data-object interface and keeps that reference.
    explicit vDropObject(IDataObject* data);
    vDropObject(const vDropObject& other) = default;
    vDropObject& operator=(const vDropObject& other) = default;
    ~vDropObject() override = default;

    bool canDecode(const FORMATETC& f);
    // The format in global memory, content aspect, all of it.
    bool canDecode(int format);

    bool canDecodeText();
    // Unicode text first, else 8-bit or OEM text, a byte becoming the character of its value.
    bool decodeText(vcore::str& text);

    bool canDecodeFiles();
    // Appends every name of the list to `list`, each followed by `separator`.
    bool decodeFiles(vcore::str& list, char16_t separator);

    // An object pointer, of the type named when `type` is given. Only drags this process
    // started carry pointers: any other data answers false.
    bool canDecodePointer(const char16_t* type);
    // The type name and the pointer; false (and a null pointer) unless the drag is this
    // process's own.
    bool decodePointer(vcore::str& type, void** object);

private:
    // The format's rendering as global memory; false when it is not offered that way.
    bool fetch(int format, STGMEDIUM& medium);
};

} // namespace vwin
