/*
 * Checks the giving side of a pointer drag: what the data object renders, which formats it lists
 * or refuses, how the drop source answers the drag loop, and which drops count as a success. The
 * earlier tests call the COM methods directly. The later ones queue mouse input with playDrag and
 * then run a whole drag from a Start window onto a PointerTarget. That order matters, as the drag
 * call reads the queued moves and the release itself. Format 1 carries the type's name as text and
 * format 513 the pointer, both in global memory.
 */
#include "framework/extras/vDropSource.h"

#include "framework/extras/tests/widgetInput.h"
#include "framework/extras/vDataObject.h"
#include "framework/extras/vEnumFormat.h"
#include "framework/win/vDropEvent.h"
#include "framework/win/vWidget.h"
#include "platform/com/stream.h"
#include "platform/sys/globalMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

FORMATETC formatOf(CLIPFORMAT format, DWORD medium)
{
    return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, medium};
}

// Copies the bytes while the block is locked, so the result stays usable after ReleaseStgMedium
// has freed the block. The length is GlobalSize, so a test on it checks the size of the block and
// not where the text ends.
Bytes blockBytes(HGLOBAL block)
{
    const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    Bytes b(p, p + GlobalSize(block));
    GlobalUnlock(block);
    return b;
}

// A pointer drag held as its starter holds it: one reference, released at the end.
struct Held {
    // A new object starts with a count of one, so there is no AddRef here and the single Release
    // in the destructor frees it.
    explicit Held(void* pointer, const char16_t* type = u"vListViewItem") : data(new vwin::vPointerDrag(type, pointer)) {}
    ~Held() { data->Release(); }
    vwin::vPointerDrag* data;
};

} // namespace

TEST(PointerDrag, RendersThePointerAndItsTypeInGlobalMemory)
{
    int item = 7;
    Held h(&item);
    STGMEDIUM m{};

    FORMATETC name = formatOf(1, TYMED_HGLOBAL);
    ASSERT_EQ(h.data->GetData(&name, &m), S_OK);
    EXPECT_EQ(m.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
    // With no pUnkForRelease the receiver owns the block, and ReleaseStgMedium frees it with
    // GlobalFree.
    EXPECT_EQ(m.pUnkForRelease, nullptr);
    const Bytes text = blockBytes(m.hGlobal);
    // Thirteen letters and a zero at one byte each make 14. The name goes in as UTF-16 and comes
    // out narrow; left wide it would take 28 bytes.
    EXPECT_EQ(text.size(), 14u) << "the name and its zero";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data())), "vListViewItem");
    ReleaseStgMedium(&m);

    // The medium is a set of bits. A caller that takes memory or a stream is served in memory,
    // while a stream alone is refused in the next test.
    FORMATETC pointer = formatOf(513, TYMED_HGLOBAL | TYMED_ISTREAM);
    ASSERT_EQ(h.data->GetData(&pointer, &m), S_OK);
    const Bytes address = blockBytes(m.hGlobal);
    ASSERT_EQ(address.size(), sizeof(void*)) << "the address at its full width";
    // The block holds the address of item, not its value 7, so it is copied out as a pointer and
    // compared with &item.
    void* carried = nullptr;
    std::memcpy(&carried, address.data(), sizeof carried);
    EXPECT_EQ(carried, &item);
    ReleaseStgMedium(&m);
}

TEST(PointerDrag, AnswersTheFormatsItDoesNotOffer)
{
    // A null pointer is carried like another one: the "pointer" row below still expects S_OK.
    Held h(nullptr);
    struct Row {
        const char* name;
        CLIPFORMAT format;
        DWORD medium;
        HRESULT get;
        HRESULT query;
    };
    // GetData tells a known format on the wrong medium (DV_E_TYMED) from an unknown format
    // (DV_E_FORMATETC). QueryGetData answers S_FALSE for both, which is not a failure code, so
    // callers must compare with S_OK.
    const Row rows[] = {
        {"pointer on a stream", 513, TYMED_ISTREAM, DV_E_TYMED, S_FALSE},
        {"text on a stream", 1, TYMED_ISTREAM, DV_E_TYMED, S_FALSE},
        {"another format", 2, TYMED_HGLOBAL, DV_E_FORMATETC, S_FALSE},
        {"Unicode text", 13, TYMED_HGLOBAL, DV_E_FORMATETC, S_FALSE},
        {"pointer", 513, TYMED_HGLOBAL, S_OK, S_OK},
        {"text", 1, TYMED_HGLOBAL, S_OK, S_OK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FORMATETC f = formatOf(row.format, row.medium);
        STGMEDIUM m{};
        EXPECT_EQ(h.data->GetData(&f, &m), row.get);
        // A medium is there to be freed only after a successful GetData.
        if (row.get == S_OK)
            ReleaseStgMedium(&m);
        EXPECT_EQ(h.data->QueryGetData(&f), row.query);
    }
    // Both structures are valid here, so each E_POINTER below comes from the one null argument.
    FORMATETC f = formatOf(1, TYMED_HGLOBAL);
    STGMEDIUM m{};
    EXPECT_EQ(h.data->GetData(nullptr, &m), E_POINTER);
    EXPECT_EQ(h.data->GetData(&f, nullptr), E_POINTER);
    EXPECT_EQ(h.data->QueryGetData(nullptr), E_POINTER);
    EXPECT_EQ(h.data->GetDataHere(&f, &m), E_NOTIMPL);
    EXPECT_EQ(h.data->SetData(&f, &m, FALSE), E_NOTIMPL);
    EXPECT_EQ(h.data->DAdvise(&f, 0, nullptr, nullptr), E_NOTIMPL);
}

TEST(PointerDrag, InterfacesShareOneCount)
{
    // Made without Held, because the test itself follows the count down to zero.
    auto* data = new vwin::vPointerDrag(u"x", nullptr);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(data->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(static_cast<IDataObject*>(data)));
    // Starts out non-null, so the check below proves that a failed query clears the result.
    void* none = data;
    EXPECT_EQ(data->QueryInterface(IID_IEnumFORMATETC, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // The query raised the count to 2. A release through IUnknown leaves 1 and one through the
    // object leaves 0, so both reach the same counter.
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(data->Release(), 0u) << "the last release frees it (the sanitizer sees a leak otherwise)";
}

TEST(EnumFormat, ListsThePointerFormatFirst)
{
    Held h(nullptr);
    EXPECT_EQ(h.data->EnumFormatEtc(1, nullptr), E_POINTER);
    IEnumFORMATETC* e = nullptr;
    ASSERT_EQ(h.data->EnumFormatEtc(1, &e), S_OK);

    FORMATETC got[5]{};
    // A start value that no call would return, so a count left unwritten shows up.
    ULONG fetched = 99;
    // Five are asked for and two exist: the two are delivered, and S_FALSE says that the request
    // was not met in full.
    EXPECT_EQ(e->Next(5, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(got[0].cfFormat, 513);
    EXPECT_EQ(got[1].cfFormat, 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(got[i].ptd, nullptr);
        EXPECT_EQ(got[i].dwAspect, static_cast<DWORD>(DVASPECT_CONTENT));
        EXPECT_EQ(got[i].lindex, -1);
        EXPECT_EQ(got[i].tymed, static_cast<DWORD>(TYMED_HGLOBAL));
    }
    EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u) << "exhausted";

    EXPECT_EQ(e->Reset(), S_OK);
    // The count may be null when a single entry is asked for.
    EXPECT_EQ(e->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0].cfFormat, 513);
    // Next moved to position 1 and Skip moves to 2, which is the end, so the Next that follows
    // finds nothing.
    EXPECT_EQ(e->Skip(1), S_OK);
    EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(e->Reset(), S_OK);
    // A skip far beyond the two entries still answers S_OK; it is the next call to Next that
    // reports the end.
    EXPECT_EQ(e->Skip(0xFFFFFFFFu), S_OK);
    EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE) << "a long skip does not wrap round";
    EXPECT_EQ(e->Next(1, nullptr, &fetched), E_POINTER);
    IEnumFORMATETC* copy = nullptr;
    EXPECT_EQ(e->Clone(&copy), E_NOTIMPL);

    IUnknown* unknown = nullptr;
    ASSERT_EQ(e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(e->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // Gives back the reference that the query added, so that the release of e is the last one and
    // returns 0.
    unknown->Release();
    EXPECT_EQ(e->Release(), 0u);
}

TEST(DropSource, AnswersTheDragsQuestions)
{
    vwin::vDropSource s;
    struct Row {
        const char* name;
        BOOL escape;
        DWORD keys;
        HRESULT answer;
    };
    // Escape is looked at before the buttons, so it cancels whether or not one is held. Any of the
    // three mouse buttons keeps the drag going, while Shift alone counts as buttons up and drops.
    const Row rows[] = {
        {"left button held", FALSE, MK_LBUTTON, S_OK},
        {"right button held", FALSE, MK_RBUTTON, S_OK},
        {"middle button held", FALSE, MK_MBUTTON | MK_CONTROL, S_OK},
        {"buttons up", FALSE, MK_SHIFT, DRAGDROP_S_DROP},
        {"escape while a button is held", TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL},
        {"escape with buttons up", TRUE, 0, DRAGDROP_S_CANCEL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(s.QueryContinueDrag(row.escape, row.keys), row.answer);
    }
    EXPECT_EQ(s.GiveFeedback(DROPEFFECT_MOVE), DRAGDROP_S_USEDEFAULTCURSORS);
    // Even its own interface is refused, and the result is cleared.
    void* none = &s;
    EXPECT_EQ(s.QueryInterface(IID_IDropSource, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // The counts are fixed answers or a plain counter, but reaching 0 must not delete the object,
    // as it lives on the stack.
    EXPECT_EQ(s.AddRef(), 1u);
    EXPECT_EQ(s.Release(), 0u);
}

namespace {

// A window that takes dropped pointers of one type with the effect it is told, and remembers
// what it got.
class PointerTarget : public vwin::vWidget {
public:
    // `accept` is one DROPEFFECT value, or 0 to refuse. The window has no parent, so the rectangle
    // is in screen coordinates.
    PointerTarget(RECT r, DWORD accept) : vWidget(nullptr, nullptr, vwin::widgetFlag::visible), accept(accept)
    {
        SetWindowPos(winId(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        setAcceptDrops(true);
        vtest::pump();
    }
    void dragEnterEvent(vwin::vDropEvent& e) override
    {
        // Read before the answer is given, so it records what the source allows and not what this
        // window chose.
        entered.push_back(e.effect());
        if (e.canDecodePointer(u"vListViewItem") && accept)
            accept == DROPEFFECT_COPY ? e.acceptCopy() : accept == DROPEFFECT_MOVE ? e.acceptMove() : e.acceptLink();
        else
            e.ignore();
    }
    void dropEvent(vwin::vDropEvent& e) override
    {
        // The decoded type is not looked at; a drop that never comes leaves `dropped` null.
        vcore::str type;
        e.decodePointer(type, &dropped);
    }

    DWORD accept;
    std::vector<DWORD> entered;
    void* dropped = nullptr;
};

// A window to press on, at (100, 100).
struct Start : vwin::vWidget {
    Start() : vWidget(nullptr, nullptr, vwin::widgetFlag::visible)
    {
        SetWindowPos(winId(), nullptr, 100, 100, 200, 200, SWP_NOZORDER);
        vtest::pump();
    }
};

// The user presses on the start window, drags onto (550, 150) and lets go there, or presses
// Escape on the way when `escape` is set. The input waits in the queue, as the drag reads it.
void playDrag(Start& start, bool escape)
{
    start.setFocus();
    // The point lies inside the start window, which covers 100 to 300 both ways. The press alone
    // is pumped, so it has been handled before the drag begins.
    platform::inbound::mouseButton(150, 150, platform::inbound::MouseButton::Left, platform::inbound::Press::Down);
    vtest::pump();
    // Both points lie in the target at (500, 100) to (700, 300), so the drag enters it before an
    // Escape or the release is read.
    platform::inbound::mouseMove(540, 140);
    platform::inbound::mouseMove(550, 150);
    // Escape comes ahead of the release, so the button still counts as held when it is read.
    if (escape)
        platform::inbound::key(VK_ESCAPE, platform::inbound::Press::Down);
    platform::inbound::mouseButton(550, 150, platform::inbound::MouseButton::Left, platform::inbound::Press::Up);
}

} // namespace

TEST(DropSource, SucceedsOnlyForACompletedDrop)
{
    Start start;
    int item = 1;
    struct Row {
        const char* name;
        DWORD accept;
        bool (vwin::vDropSource::*drag)(IDataObject*);
        DWORD allowed;
        bool escape;
        bool result;
    };
    // The fifth row fails although the target takes drops: the drag allows a move and the target
    // answers copy, so no effect is common to both.
    const Row rows[] = {
        {"moved onto a taker", DROPEFFECT_MOVE, &vwin::vDropSource::dragMove, DROPEFFECT_MOVE, false, true},
        {"copied onto a taker", DROPEFFECT_COPY, &vwin::vDropSource::dragCopy, DROPEFFECT_COPY, false, true},
        {"linked onto a taker", DROPEFFECT_LINK, &vwin::vDropSource::dragLink, DROPEFFECT_LINK, false, true},
        {"dropped where it is refused", 0, &vwin::vDropSource::dragMove, DROPEFFECT_MOVE, false, false},
        {"a move the target will only copy", DROPEFFECT_COPY, &vwin::vDropSource::dragMove, DROPEFFECT_MOVE, false, false},
        {"cancelled with the button held", DROPEFFECT_MOVE, &vwin::vDropSource::dragMove, DROPEFFECT_MOVE, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so `entered` and `dropped` start empty, while the start window
        // is shared.
        PointerTarget target({500, 100, 700, 300}, row.accept);
        Held h(&item);
        vwin::vDropSource source;
        playDrag(start, row.escape);
        EXPECT_EQ((source.*row.drag)(h.data), row.result);
        vtest::pump();
        ASSERT_FALSE(target.entered.empty()) << "the drag reached the target";
        EXPECT_EQ(target.entered.front(), row.allowed) << "the only effect allowed";
        EXPECT_EQ(target.dropped, row.result ? &item : nullptr);
    }
}

TEST(DropSource, PointersOfTheDragAreTrustedOnlyWhileItRuns)
{
    int item = 1;
    Held h(&item);
    // The type name matches and the object really holds a pointer, so the refusal can only come
    // from there being no drag under way.
    vwin::vDropEvent e(h.data, DROPEFFECT_MOVE);
    EXPECT_FALSE(e.canDecodePointer(u"vListViewItem")) << "no drag of this process carries it now";
}
