/*
 * Tests how dragged data is decoded and how a drag travels to widgets. The DropObject tests hand
 * FakeData with hand-built bytes straight to vDropObject, without a mouse or window. The
 * DropTarget tests run real DoDragDrop calls: dragAlong presses on the Stage's widget and queues
 * the moves, and Source releases the button once the drag is asking it questions. DropWidgets
 * write what reaches them into one shared journal, whose order the tests compare, together with
 * the effect each operation found.
 */
#include "framework/win/vDropTarget.h"

#include "framework/win/vDropEvent.h"
#include "framework/win/vDropObject.h"
#include "framework/win/vLocalDrag.h"
#include "framework/win/vWidget.h"
#include "framework/win/tests/recordingWidget.h"
#include "platform/sys/globalMemory.h"
#include "platform/user/clipboard.h"
#include "platform/user/inbound.h"
#include "platform/user/input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using platform::inbound::MouseButton;
using platform::inbound::Press;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return Bytes(b, b + n);
}

Bytes wide(const std::u16string& s, bool terminated = true)
{
    // Without the terminator the block ends right after the last character: u"abc" gives 8 bytes
    // with it and 6 without, which tests that a reader stops at the block's size.
    return bytesOf(s.c_str(), (s.size() + (terminated ? 1 : 0)) * sizeof(char16_t));
}

Bytes narrow(const std::string& s, bool terminated = true)
{
    return bytesOf(s.c_str(), s.size() + (terminated ? 1 : 0));
}

// A file list: the header, then the names as the header says, each terminated, and the final
// terminator when asked.
Bytes fileList(const std::vector<std::u16string>& names, bool wideNames, bool finalTerminator = true)
{
    // The first field is the offset of the names, here directly behind the header; the last one
    // tells whether they are wide.
    DROPFILES header{sizeof(DROPFILES), {0, 0}, FALSE, wideNames ? TRUE : FALSE};
    Bytes out = bytesOf(&header, sizeof header);
    for (const std::u16string& n : names) {
        if (wideNames) {
            const Bytes b = wide(n);
            out.insert(out.end(), b.begin(), b.end());
        } else {
            // Keeps the low byte of each character, so names must stay below U+0100: ü, U+00FC,
            // becomes the byte 0xFC.
            for (char16_t c : n)
                out.push_back(static_cast<uint8_t>(c));
            out.push_back(0);
        }
    }
    // The list ends with an empty name, which is one more zero of the character size in use.
    if (finalTerminator)
        out.insert(out.end(), wideNames ? 2 : 1, 0);
    return out;
}

// A data object of the test's formats, each rendered in global memory (or as a stream when
// asked), with exactly the bytes given.
class FakeData : public IDataObject {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counter does not control the lifetime, since the tests keep these objects on the stack.
    // It begins at 1 for the test's own reference, so any surplus after a test step is a reference
    // someone still holds.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override
    {
        // Compared with S_OK because an unsupported format yields S_FALSE, which counts as success
        // in a SUCCEEDED check.
        if (QueryGetData(f) != S_OK)
            return DV_E_FORMATETC;
        const Bytes& b = formats[f->cfFormat];
        // The receiver takes over the block. The zeroed medium names no other owner, so
        // ReleaseStgMedium frees the memory; in the stream case the TRUE argument makes the stream
        // free it on its last release.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, b.size());
        if (!b.empty())
            std::memcpy(GlobalLock(block), b.data(), b.size());
        GlobalUnlock(block);
        *m = STGMEDIUM{};
        // Hands out a stream although global memory was requested, so that a reader has to look at
        // the tymed it received.
        if (asStream) {
            m->tymed = TYMED_ISTREAM;
            CreateStreamOnHGlobal(block, TRUE, &m->pstm);
        } else {
            m->tymed = TYMED_HGLOBAL;
            m->hGlobal = block;
        }
        // Counts successful fetches, which lets a test tell a refusal before GetData from one
        // after it.
        ++fetched;
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* f) override
    {
        // The tymed is a bit mask, so a request that lists global memory among other media matches
        // as well.
        return f && (f->tymed & TYMED_HGLOBAL) && formats.count(f->cfFormat) ? S_OK : S_FALSE;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    // Keyed by the standard clipboard numbers: 1 is 8-bit text, 7 OEM text, 13 Unicode text and 15
    // a file list.
    std::map<CLIPFORMAT, Bytes> formats;
    bool asStream = false;
    int fetched = 0;
    std::atomic<ULONG> refs{1};
};

// Data that carries the address of `object` tagged with `type`, as the list view's drags do.
void offerPointer(FakeData& d, void* object, const std::string& type, size_t pointerBytes = sizeof(void*))
{
    // The block holds the address itself, not the object, so the object must outlive the drag. A
    // smaller pointerBytes cuts the address short. The type name travels in the plain text format
    // 1.
    d.formats[513] = bytesOf(&object, pointerBytes);
    d.formats[1] = narrow(type);
}

std::string narrowOf(const vcore::str& s)
{
    std::string out;
    // Keeps the low byte of each character, which is enough for the ASCII type names compared
    // here.
    for (uint32_t i = 0; i < s.len(); ++i)
        out.push_back(static_cast<char>(s.getWCStr()[i]));
    return out;
}

} // namespace

TEST(DropObject, TextIsReadAsItsFormatSaysWithinItsBlock)
{
    struct Row {
        const char* name;
        std::map<CLIPFORMAT, Bytes> formats;
        bool decoded;
        std::u16string text;
    };
    // In the half-character row the bytes are 61 62 01: the first two form the little-endian
    // character U+6261, and the odd third byte is dropped. The first row offers two formats to
    // show that the Unicode one wins.
    const Row rows[] = {
        {"Unicode text first", {{13, wide(u"Kür")}, {1, narrow("other")}}, true, u"Kür"},
        {"8-bit bytes become characters of their value", {{1, narrow("K\xfcr")}}, true, u"Kür"},
        {"OEM text", {{7, narrow("oem")}}, true, u"oem"},
        {"unterminated text stops at the block's end", {{13, wide(u"abc", false)}}, true, u"abc"},
        {"unterminated bytes likewise", {{1, narrow("xyz", false)}}, true, u"xyz"},
        {"half a character at the end is dropped", {{13, narrow("ab\x01", false)}}, true, u"\u6261"},
        {"no text at all", {{15, fileList({u"a"}, true)}}, false, u"unchanged"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeData d;
        d.formats = row.formats;
        // Declared after the data, so it is destroyed first and releases its reference while the
        // data still exists.
        vwin::vDropObject o(&d);
        EXPECT_EQ(o.canDecodeText(), row.decoded);
        // The preset text shows that a failed decode leaves the caller's string alone.
        vcore::str text(u"unchanged");
        EXPECT_EQ(o.decodeText(text), row.decoded);
        EXPECT_EQ(std::u16string(text.getWCStr()), row.text);
    }
}

TEST(DropObject, OnlyGlobalMemoryIsRead)
{
    FakeData d;
    d.formats[13] = wide(u"text");
    d.asStream = true;
    vwin::vDropObject o(&d);
    vcore::str text;
    EXPECT_FALSE(o.decodeText(text));
    // One fetch means that the data was requested and then refused because of its medium, not
    // turned down beforehand.
    EXPECT_EQ(d.fetched, 1) << "the stream it got was released";
}

TEST(DropObject, HolderReferencesTheDataObject)
{
    FakeData d;
    {
        vwin::vDropObject o(&d);
        // The count goes from the test's own 1 to 2 for o, 3 for the copy and 4 once the empty
        // holder is assigned; the null holder adds nothing. Leaving the scope must give back all
        // three.
        EXPECT_EQ(d.refs, 2u);
        vwin::vDropObject copy(o);
        EXPECT_EQ(d.refs, 3u);
        vwin::vDropObject empty(nullptr);
        EXPECT_FALSE(empty.canDecodeText());
        empty = o;
        EXPECT_EQ(d.refs, 4u);
    }
    EXPECT_EQ(d.refs, 1u);
}

TEST(DropObject, FileNamesAreAppendedEachWithTheSeparator)
{
    struct Row {
        const char* name;
        Bytes list;
        bool decoded;
        std::u16string result;
    };
    Bytes beyond = fileList({u"a"}, true);
    const DWORD far = 4096;
    // Overwrites the header's offset with 4096, far past the end of this small block. Such a list
    // still counts as decoded but yields no names.
    std::memcpy(beyond.data(), &far, sizeof far);
    const Row rows[] = {
        {"wide names", fileList({u"a", u"b", u"c"}, true), true, u"x;a;b;c;"},
        {"8-bit names", fileList({u"C:\\Kür.txt", u"d"}, false), true, u"x;C:\\Kür.txt;d;"},
        {"a list cut short ends with the block", fileList({u"one", u"two"}, true, false), true, u"x;one;two;"},
        {"names beyond the block", beyond, true, u"x;"},
        {"a block smaller than its header", Bytes(8, 0), false, u"x;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeData d;
        d.formats[15] = row.list;
        vwin::vDropObject o(&d);
        // Availability depends on the format alone, so even the 8-byte block, too small for a
        // header, is reported as present; decodeFiles is what turns it down.
        EXPECT_TRUE(o.canDecodeFiles());
        // The preset "x;" proves that names are appended to the caller's text instead of replacing
        // it.
        vcore::str list(u"x;");
        EXPECT_EQ(o.decodeFiles(list, u';'), row.decoded);
        EXPECT_EQ(std::u16string(list.getWCStr()), row.result);
    }
    FakeData none;
    none.formats[13] = wide(u"a");
    vwin::vDropObject o(&none);
    vcore::str list;
    EXPECT_FALSE(o.canDecodeFiles());
    EXPECT_FALSE(o.decodeFiles(list, u';'));
}

TEST(DropObject, PointersOnlyFromDragsOfThisProcess)
{
    int item = 42;
    FakeData d;
    offerPointer(d, &item, "vListViewItem");
    vwin::vDropObject o(&d);
    vcore::str type;
    // Starts as a non-null address, so the null found after the refusal below must have been
    // written by decodePointer.
    void* object = &type;

    // Another program offering the same tag: its address means nothing here.
    EXPECT_FALSE(o.canDecodePointer(nullptr));
    EXPECT_FALSE(o.canDecodePointer(u"vListViewItem"));
    EXPECT_FALSE(o.decodePointer(type, &object));
    EXPECT_EQ(object, nullptr);

    {
        // The holder o was made before this scope, yet its answers change with it: whether a drag
        // is local is looked up at each call, not stored at construction.
        vwin::vLocalDrag ours(&d);
        EXPECT_TRUE(o.canDecodePointer(nullptr));
        EXPECT_TRUE(o.canDecodePointer(u"vListViewItem"));
        // The requested name is a prefix of the real tag, so the comparison has to cover the whole
        // name.
        EXPECT_FALSE(o.canDecodePointer(u"vListView")) << "another type";
        ASSERT_TRUE(o.decodePointer(type, &object));
        EXPECT_EQ(object, &item);
        EXPECT_EQ(narrowOf(type), "vListViewItem");
    }
    EXPECT_FALSE(o.canDecodePointer(nullptr)) << "the drag is over";

    // Plain text, and a block too small for an address.
    FakeData text;
    text.formats[1] = narrow("vListViewItem");
    // This data has the tag text but no address in format 513, so being a local drag does not make
    // it a pointer.
    vwin::vLocalDrag textDrag(&text);
    EXPECT_FALSE(vwin::vDropObject(&text).canDecodePointer(u"vListViewItem"));
    FakeData shortBlock;
    // Four bytes are too few for an address when pointers have eight, which this case relies on.
    offerPointer(shortBlock, &item, "vListViewItem", 4);
    vwin::vLocalDrag shortDrag(&shortBlock);
    vwin::vDropObject s(&shortBlock);
    // object still holds the address of item from the successful decode above, so the null
    // afterwards shows that a refusal clears it.
    EXPECT_FALSE(s.decodePointer(type, &object));
    EXPECT_EQ(object, nullptr);
}

namespace {

// Drops when the buttons are up.
class Source : public IDropSource {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // A constant count will do, because dragAlong keeps the source on its stack for the whole
    // drag.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        // The counter is 0 at the first call alone, so the hook fires once. keys was passed in
        // before the hook released the button, so the release shows up in a later call and not in
        // this one.
        if (!asked++ && onFirstQuestion)
            onFirstQuestion();
        if (escape)
            return DRAGDROP_S_CANCEL;
        // The drag goes on while any button is held and turns into a drop as soon as none is.
        return (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

    // Runs once the drag holds the mouse.
    std::function<void()> onFirstQuestion;
    int asked = 0;
};

// A widget that notes its drag operations and answers as the test says; with `passOn` it lets
// the default operations hand the drag to its children afterwards.
class DropWidget : public vwin::vWidget {
public:
    DropWidget(const char* name, std::vector<std::string>& journal, vwin::vWidget* parent, RECT r)
        : vWidget(parent, nullptr, vwin::widgetFlag::visible), name(name), journal(journal)
    {
        // A child is placed in its parent's coordinates, a top-level widget in screen coordinates,
        // which the mouse points also use.
        if (parent)
            setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        else
            SetWindowPos(winId(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
    }
    void dragEnterEvent(vwin::vDropEvent& e) override { note("enter", e, onEnter); }
    void dragOverEvent(vwin::vDropEvent& e) override { note("over", e, onOver); }
    void dragLeaveEvent(vwin::vDropEvent& e) override
    {
        // Leaving is journalled without going through note, so effects and last get no entry for
        // it; the expected effect lists are one shorter than the journal in that case.
        journal.push_back(name + ":leave");
        if (passOn)
            vWidget::dragLeaveEvent(e);
    }
    void dropEvent(vwin::vDropEvent& e) override
    {
        // Notes first and decodes afterwards, so with passOn the children have handled the drop
        // before the text is read.
        note("drop", e, nullptr);
        if (e.canDecodeText())
            e.decodeText(dropped);
    }

    std::string name;
    std::vector<std::string>& journal;
    bool passOn = false;
    std::function<void(vwin::vDropEvent&)> onEnter;
    std::function<void(vwin::vDropEvent&)> onOver;
    std::vector<DWORD> effects; // as each operation found it
    POINT last{0, 0};
    vcore::str dropped;

private:
    void note(const char* what, vwin::vDropEvent& e, const std::function<void(vwin::vDropEvent&)>& act)
    {
        journal.push_back(name + ":" + what);
        // Taken before the test's action runs, so each entry shows what the previous operation
        // left behind, not what this one chooses.
        effects.push_back(e.effect());
        last = POINT{e.x(), e.y()};
        // The test's choice comes before the default operation, so children find the effect that
        // the parent has already set.
        if (act)
            act(e);
        if (passOn) {
            if (std::string(what) == "enter")
                vWidget::dragEnterEvent(e);
            else if (std::string(what) == "over")
                vWidget::dragOverEvent(e);
            else
                vWidget::dropEvent(e);
        }
    }
};

// Presses at (105, 105), moves along the points and releases at the last, then runs a drag of
// `data` allowing `allowed`; the effect performed. The moves are queued before the drag takes the
// mouse (a move over no window of the test is lost), the release once it has it.
DWORD dragAlong(IDataObject* data, DWORD allowed, std::vector<POINT> points, HRESULT* result = nullptr)
{
    // The button must be down before the drag starts, or the source's first answer would already
    // be a drop. Pumping delivers the press to the widget first.
    platform::inbound::mouseButton(105, 105, MouseButton::Left, Press::Down);
    vtest::pumpWidgets();
    for (const POINT& p : points)
        platform::inbound::mouseMove(p.x, p.y);
    Source source;
    // points needs at least one entry; the last one is also where the button is released.
    const POINT end = points.back();
    source.onFirstQuestion = [end] { platform::inbound::mouseButton(end.x, end.y, MouseButton::Left, Press::Up); };
    DWORD effect = 0;
    // Runs its own message loop and returns when the source answers drop or cancel, so the queued
    // moves are handled inside this call.
    const HRESULT hr = DoDragDrop(data, &source, allowed, &effect);
    if (result)
        *result = hr;
    // Clears out messages left over from the drag, so that they cannot disturb the next one.
    vtest::pumpWidgets();
    return effect;
}

// A top-level widget at (100, 100), 300 x 200, to press on; the targets lie right of it.
struct Stage {
    Stage() : start("S", journal, nullptr, {100, 100, 400, 300}) { vtest::pumpWidgets(); }
    // Must stay ahead of start, which keeps a reference to it: members are built in this order and
    // destroyed in reverse.
    std::vector<std::string> journal;
    DropWidget start;
    FakeData data;
};

} // namespace

TEST(DropTarget, WidgetChoosesTheEffectAndGetsTheDrop)
{
    Stage s;
    s.data.formats[13] = wide(u"6.5");
    DropWidget t("T", s.journal, nullptr, {500, 100, 700, 300});
    t.setAcceptDrops(true);
    EXPECT_TRUE(t.acceptDrops());
    t.onEnter = [](vwin::vDropEvent& e) { e.acceptCopy(); };
    // The first point enters the target and the second moves within it, which accounts for one
    // enter and one over.
    const DWORD effect = dragAlong(&s.data, DROPEFFECT_COPY | DROPEFFECT_MOVE, {{550, 150}, {560, 160}});
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_EQ(s.journal, (std::vector<std::string>{"T:enter", "T:over", "T:drop"}));
    // Copy is chosen on entering alone; the later operations find it still set, so the choice
    // lasts until a handler changes it.
    EXPECT_EQ(t.effects, (std::vector<DWORD>{DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY, DROPEFFECT_COPY}))
        << "entered with what the source allows; the choice stays";
    EXPECT_EQ(t.last.x, 560) << "screen coordinates";
    EXPECT_EQ(std::u16string(t.dropped.getWCStr()), u"6.5");
    EXPECT_EQ(s.data.refs, 1u) << "the event let go of the data";
}

TEST(DropTarget, RefusalHoldsUntilAHandlerAcceptsAgain)
{
    Stage s;
    DropWidget t("T", s.journal, nullptr, {500, 100, 700, 300});
    t.setAcceptDrops(true);
    t.onEnter = [](vwin::vDropEvent& e) { e.ignore(); };
    HRESULT hr = S_OK;
    EXPECT_EQ(dragAlong(&s.data, DROPEFFECT_MOVE, {{550, 150}, {560, 160}}, &hr), DROPEFFECT_NONE);
    // The source did answer drop, so the result code is the same as for a completed drop; the
    // refusal shows only in the effect NONE.
    EXPECT_EQ(hr, DRAGDROP_S_DROP);
    EXPECT_EQ(s.journal, (std::vector<std::string>{"T:enter", "T:over", "T:leave"})) << "no drop where it was refused";
    EXPECT_EQ(t.effects, (std::vector<DWORD>{DROPEFFECT_MOVE, DROPEFFECT_NONE}));

    s.journal.clear();
    t.effects.clear();
    // onEnter still refuses here, so over finds NONE and then accepts, which is why the drop finds
    // MOVE and goes through.
    t.onOver = [&](vwin::vDropEvent& e) { e.acceptMove(); };
    EXPECT_EQ(dragAlong(&s.data, DROPEFFECT_MOVE, {{550, 150}, {560, 160}}), DROPEFFECT_MOVE);
    EXPECT_EQ(s.journal, (std::vector<std::string>{"T:enter", "T:over", "T:drop"}));
    EXPECT_EQ(t.effects, (std::vector<DWORD>{DROPEFFECT_MOVE, DROPEFFECT_NONE, DROPEFFECT_MOVE}));
}

TEST(DropTarget, DefaultOperationsPassTheDragToTheChildrenUnderTheCursor)
{
    Stage s;
    DropWidget panel("P", s.journal, nullptr, {500, 100, 800, 300});
    panel.passOn = true;
    // With the panel's corner at (500, 100), this child covers x 510 to 610 and y 110 to 210 on
    // the screen, so (530, 130) and (540, 140) lie in it and not in the right one.
    DropWidget left("L", s.journal, &panel, {10, 10, 110, 110});
    DropWidget right("R", s.journal, &panel, {150, 10, 250, 110});
    vwin::vWidget plain(&panel, nullptr, vwin::widgetFlag::visible); // keeps the defaults
    plain.setGeometry(10, 150, 50, 30);
    // Just the panel registers for drops; the children are reached through its default operations.
    panel.setAcceptDrops(true);
    vtest::pumpWidgets();
    const DWORD effect = dragAlong(&s.data, DROPEFFECT_MOVE | DROPEFFECT_COPY, {{530, 130}, {540, 140}});
    EXPECT_EQ(s.journal, (std::vector<std::string>{"P:enter", "L:enter", "P:over", "L:over", "P:drop", "L:drop"}));
    EXPECT_EQ(effect, DROPEFFECT_MOVE | DROPEFFECT_COPY) << "nobody chose: the source performs what it prefers";

    // A leaving drag reaches every child, under the cursor or not.
    s.journal.clear();
    // The second point lies outside the panel, so the drag leaves it and the button is released
    // elsewhere, without a drop.
    dragAlong(&s.data, DROPEFFECT_MOVE, {{530, 130}, {1000, 500}});
    // The right child hears of the leaving although it was not entered, and before the left one,
    // which was created earlier.
    EXPECT_EQ(s.journal, (std::vector<std::string>{"P:enter", "L:enter", "P:leave", "R:leave", "L:leave"}));
}

TEST(DropTarget, RegistrationEndsWithTheSettingAndWithTheWindow)
{
    Stage s;
    auto t = std::make_unique<DropWidget>("T", s.journal, nullptr, RECT{500, 100, 700, 300});
    t->setAcceptDrops(true);
    t->setAcceptDrops(false);
    EXPECT_FALSE(t->acceptDrops());
    // Passes over the spot where the widget lies; an empty journal means that switching the
    // setting off ended the registration.
    dragAlong(&s.data, DROPEFFECT_MOVE, {{550, 150}});
    EXPECT_TRUE(s.journal.empty());

    // A child whose window goes with its parent's takes its registration along.
    auto child = std::make_unique<DropWidget>("C", s.journal, t.get(), RECT{10, 10, 100, 100});
    // The child registers its own window, which is destroyed along with the parent's window below,
    // not by a call on the child.
    child->setAcceptDrops(true);
    t->destroy();
    // A live window without a registration would give DRAGDROP_E_NOTREGISTERED; this code says
    // that the window itself is gone.
    EXPECT_EQ(RevokeDragDrop(child->winId()), DRAGDROP_E_INVALIDHWND) << "nothing left to revoke";
    child.reset();
    t.reset();
    dragAlong(&s.data, DROPEFFECT_MOVE, {{550, 150}});
    EXPECT_TRUE(s.journal.empty());

    // Without a window nothing registers.
    vwin::vWidget unmade(nullptr, nullptr, vwin::widgetFlag::doNotCreate);
    // The setting is kept and reported even though there is no window that could be registered.
    unmade.setAcceptDrops(true);
    EXPECT_TRUE(unmade.acceptDrops());
}
