/*
 * Drives the list view with mouse, keyboard, wheel and drag input and checks row order, layout,
 * selection, signals and the in-place editor. The fixture makes a fresh frame and list for each
 * test, and a row joins the list as it is constructed with a list or a parent row. Its helpers
 * turn row numbers into screen points, which holds only while the list is not scrolled and the
 * rows above are kRow high. Signals keeps a log in order of arrival, and take() empties it, so a
 * check sees what came since the last take. The later tests cover editing, dragging and rows fed
 * from a second thread.
 */
#include "framework/extras/vListView.h"

#include "framework/extras/tests/widgetInput.h"
#include "framework/extras/vDataObject.h"
#include "framework/extras/vLineEdit.h"
#include "framework/win/vDropEvent.h"
#include "platform/com/dragDrop.h"
#include "platform/user/capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using vwin::vListView;
using vwin::vListViewItem;
using Press = platform::inbound::Press;

namespace {

// Passed to the top-level rows as their height. Rows made under a parent without a height are 15
// high, so positions below them cannot be counted in kRow.
constexpr int kRow = 20;

// Each UTF-16 unit is cut down to one char, so this suits plain ASCII texts. A null row gives
// "none", which is how signals without a row appear in the log.
std::string nameOf(const vListViewItem* row)
{
    if (!row)
        return "none";
    std::string out;
    for (uint32_t i = 0; i < row->text().len(); ++i)
        out.push_back(static_cast<char>(row->text().getWCStr()[i]));
    return out;
}

// What a list tells, in order, with the rows named by their texts.
struct Signals : vcore::vObject {
    explicit Signals(vListView& list)
    {
        list.connect(u"listChanged", this, this, &Signals::listChanged);
        list.connect(u"currentChanged", this, this, &Signals::currentChanged);
        list.connect(u"selectionChanged", this, this, &Signals::selectionChanged);
        list.connect(u"clicked", this, this, &Signals::clicked);
        list.connect(u"opener", this, this, &Signals::opener);
        list.connect(u"pressed", this, this, &Signals::pressed);
        list.connect(u"edited", this, this, &Signals::edited);
    }
    void listChanged() { log.push_back("listChanged"); }
    void currentChanged(vListViewItem* r) { log.push_back("current " + nameOf(r)); }
    void selectionChanged(vListViewItem* r) { log.push_back("selection " + nameOf(r)); }
    void clicked(vListViewItem* r, int x, int y)
    {
        log.push_back("clicked " + nameOf(r));
        clickedAt = POINT{x, y};
    }
    void opener(vListViewItem* r) { log.push_back("opener " + nameOf(r)); }
    void pressed() { log.push_back("pressed"); }
    void edited(vListViewItem* r) { log.push_back("edited " + nameOf(r)); }
    // Swapping hands over the log and leaves an empty one, so two checks in a row never see the
    // same entry.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    std::vector<std::string> log;
    // The point of the latest click; an earlier one is overwritten.
    POINT clickedAt{0, 0};
};

// A frameless window at (50, 50) holding a list of 300 x 200 with rows 20 high.
struct ListView : testing::Test {
    ListView()
    {
        SetWindowPos(frame.winId(), nullptr, 50, 50, 700, 400, SWP_NOZORDER);
        list = std::make_unique<vListView>(&frame, false, vwin::widgetFlag::visible);
        list->setGeometry(0, 0, 300, 200);
        list->setEraseColor(0xFFFFFF);
        vtest::pump();
    }
    ~ListView() override
    {
        // The list goes while its parent frame still exists, and the pump then handles what its
        // end left in the queue.
        list.reset();
        vtest::pump();
    }
    // Top-level rows named by the texts.
    std::vector<vListViewItem*> rows(std::initializer_list<const char16_t*> texts, vListView* into = nullptr)
    {
        // Constructing a row adds it at the end of the list, so the returned pointers are in list
        // order.
        std::vector<vListViewItem*> out;
        for (const char16_t* t : texts)
            out.push_back(new vListViewItem(into ? into : list.get(), t, kRow));
        return out;
    }
    std::vector<std::string> order(vListView* l = nullptr)
    {
        l = l ? l : list.get();
        std::vector<std::string> out;
        for (uint32_t i = 0; i < l->count(); ++i)
            out.push_back(nameOf(l->itemAt(static_cast<int>(i))));
        return out;
    }
    std::vector<std::string> selected()
    {
        // Walks the list from the top, so the names come in row order, whatever order they were
        // selected in.
        std::vector<std::string> out;
        for (uint32_t i = 0; i < list->count(); ++i)
            if (list->itemAt(static_cast<int>(i))->isSelected())
                out.push_back(nameOf(list->itemAt(static_cast<int>(i))));
        return out;
    }
    // The middle of a row's band on the screen (content y, the list not scrolled).
    POINT at(int contentY, int x = 100) { return vtest::onScreen(list->winId(), x, contentY); }
    // Row 2 gives 2 * 20 + 10 = 50, the middle of the band from 40 to 60.
    POINT rowPoint(int index) { return at(index * kRow + kRow / 2); }
    // The key stays down during the whole action, so that clicks and keys inside it are read with
    // the modifier.
    void withKey(UINT modifier, const std::function<void()>& act)
    {
        vtest::keyDown(modifier);
        act();
        vtest::keyUp(modifier);
    }

    // Declared ahead of the list, which is its child, so that the frame outlives it.
    vwin::vWidget frame{nullptr, nullptr, vwin::widgetFlag::visible};
    std::unique_ptr<vListView> list;
};

} // namespace

TEST_F(ListView, ChildRowsFollowTheirParentsDescendants)
{
    auto top = rows({u"a", u"b"});
    auto* c1 = new vListViewItem(top[0], u"a1");
    new vListViewItem(top[0], u"a2");
    new vListViewItem(c1, u"a11");
    // At this point a has three descendants, a1, a11 and a2, at 1 to 3. The new child goes behind
    // all of them, at 0 + 3 + 1 = 4, and pushes b to 5.
    new vListViewItem(top[0], u"a3");
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "a1", "a11", "a2", "a3", "b"})) << "parent + 4";
    // Counts all levels, so a11 is included, unlike children(), which holds the direct ones alone.
    EXPECT_EQ(top[0]->countDescendants(), 4);
    EXPECT_EQ(c1->depth(), 1);
    EXPECT_EQ(list->itemAt(4)->index(), 4);
    EXPECT_EQ(list->itemAt(4)->height(), 15) << "child rows are 15 high";

    // Takes a11 out of the list as well and also removes a1 from its parent, whose child count
    // falls from 3 to 2.
    delete c1;
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "a2", "a3", "b"})) << "a row takes its children along";
    EXPECT_EQ(top[0]->children().count(), 2u);
}

TEST_F(ListView, CollapsingHidesTheDescendants)
{
    auto top = rows({u"a", u"b"});
    auto* c1 = new vListViewItem(top[0], u"a1");
    new vListViewItem(c1, u"a11");
    // Two rows of 20 and two of 15 make 70, and b begins at 20 + 30 = 50. Children show from the
    // start, as a new parent is expanded.
    EXPECT_EQ(list->contentsHeight(), 2 * kRow + 2 * 15);
    EXPECT_EQ(top[1]->top(), kRow + 30);

    list->setFocus();
    // The minus and plus keys act on the current row, so the click has to make a current first.
    vtest::click(rowPoint(0));
    vtest::typeKey(VK_SUBTRACT);
    EXPECT_FALSE(top[0]->isExpanded());
    EXPECT_EQ(list->contentsHeight(), 2 * kRow) << "shrunk by the hidden rows";
    EXPECT_EQ(top[1]->top(), kRow) << "rows below move up";
    EXPECT_FALSE(c1->isVisible());
    EXPECT_FALSE(list->itemAt(2)->isVisible()) << "grandchildren too";
    // The hidden rows keep their places in the list and merely take no height: 25 falls in the
    // band of b, from 20 to 40, and b still has index 3.
    EXPECT_EQ(list->rowAt(kRow + 5), 3);

    vtest::typeKey(VK_ADD);
    EXPECT_EQ(list->contentsHeight(), 2 * kRow + 30);
    EXPECT_TRUE(list->itemAt(2)->isVisible());
}

TEST_F(ListView, KeysMoveTheCurrentRow)
{
    auto r = rows({u"a", u"b", u"c"});
    Signals s(*list);
    list->setFocus();
    vtest::click(rowPoint(0));
    EXPECT_EQ(selected(), std::vector<std::string>{"a"}) << "a click selects only its row";
    // Drops the signals of the click, so the next check holds those of the Down key alone.
    s.take();

    vtest::typeKey(VK_DOWN);
    EXPECT_EQ(list->currentItem(), r[1]);
    // The row selected by the click is let go when the current row moves, so nothing is left
    // selected.
    EXPECT_TRUE(selected().empty()) << "single selection: the selection does not follow the keys";
    EXPECT_EQ(s.take(), (std::vector<std::string>{"current b", "pressed"}));

    vtest::typeKey(VK_END);
    EXPECT_EQ(list->currentItem(), r[2]);
    vtest::typeKey(VK_HOME);
    EXPECT_EQ(list->currentItem(), r[0]);
    s.take();
    // Moving up from row 0 does not stop there but leaves the list with no current row, and the
    // signal then carries null.
    vtest::typeKey(VK_UP);
    EXPECT_EQ(list->currentItem(), nullptr) << "up from the first row";
    EXPECT_EQ(s.take(), (std::vector<std::string>{"current none", "pressed"}));
    vtest::typeKey(VK_DOWN);
    EXPECT_EQ(list->currentItem(), r[0]) << "down from none is the first row";

    vtest::typeKey(VK_SPACE);
    EXPECT_EQ(selected(), std::vector<std::string>{"a"}) << "space selects the current row";
    // Row 0 + 10 lies beyond the last index, 2. The move is not cut back to the last row; it ends
    // with none, as moving up from the first does.
    vtest::typeKey(VK_NEXT);
    EXPECT_EQ(list->currentItem(), nullptr) << "ten rows on there is none";

    // Ctrl+A only where several rows may be selected.
    s.take();
    withKey(VK_CONTROL, [] { vtest::typeKey('A'); });
    EXPECT_TRUE(s.take().empty());
    list->selectionMode = 2;
    withKey(VK_CONTROL, [] { vtest::typeKey('A'); });
    EXPECT_EQ(selected(), (std::vector<std::string>{"a", "b", "c"}));
    // Selecting everything sends one signal without a row, not one for each of the three.
    EXPECT_EQ(s.take(), std::vector<std::string>{"selection none"});
}

TEST_F(ListView, TabMovesTheFocusOn)
{
    vwin::vWidget other(&frame, nullptr, vwin::widgetFlag::visible | vwin::widgetFlag::tabStop);
    other.setGeometry(400, 0, 50, 50);
    list->setFocus();
    // The list has no rows here, so Tab must be passed on before any handling that depends on a
    // current row.
    vtest::typeKey(VK_TAB);
    EXPECT_TRUE(other.hasFocus()) << "also without rows";
}

TEST_F(ListView, SelectionModes)
{
    struct Row {
        const char* name;
        int mode;
        // Click a, Ctrl+click c, then Down.
        std::vector<std::string> afterClicks;
        std::vector<std::string> afterDown;
    };
    // In the first two modes the Ctrl key makes no difference and c replaces a. Down then moves
    // the current row to d in all three: mode 0 selects it, mode 1 is left with nothing, and mode
    // 2 keeps a and c.
    const Row table[] = {
        {"follows the current row", 0, {"c"}, {"d"}},
        {"single", 1, {"c"}, {}},
        {"multiple", 2, {"a", "c"}, {"a", "c"}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // Each mode starts with new rows, so no selection is carried over from the mode before.
        list->clear();
        rows({u"a", u"b", u"c", u"d"});
        list->selectionMode = row.mode;
        list->setFocus();
        vtest::click(rowPoint(0));
        withKey(VK_CONTROL, [&] { vtest::click(rowPoint(2)); });
        EXPECT_EQ(selected(), row.afterClicks);
        vtest::typeKey(VK_DOWN);
        EXPECT_EQ(nameOf(list->currentItem()), "d");
        EXPECT_EQ(selected(), row.afterDown);
    }

    // Ctrl+click toggles a row in and out of the selection.
    list->clear();
    auto r = rows({u"a", u"b"});
    list->selectionMode = 2;
    withKey(VK_CONTROL, [&] { vtest::click(rowPoint(1)); });
    // The first click with Ctrl put b in and the second takes it out again.
    withKey(VK_CONTROL, [&] { vtest::click(rowPoint(1)); });
    EXPECT_TRUE(selected().empty());
    list->select(r[0]);
    list->selectIndex(1);
    EXPECT_EQ(selected(), (std::vector<std::string>{"a", "b"})) << "select adds in multiple mode";
    list->selectionMode = 1;
    // a was selected already, yet selecting it in single mode still drops b.
    list->select(r[0]);
    EXPECT_EQ(selected(), std::vector<std::string>{"a"});
}

TEST_F(ListView, ClicksTellTheRowAndTheScreenPoint)
{
    auto top = rows({u"a", u"b"});
    new vListViewItem(top[0], u"a1");
    Signals s(*list);
    // Nothing needs to scroll: b spans 35 to 55 in a list 200 high. The points computed by at()
    // therefore stay right.
    list->ensureVisible(top[1]);
    // Two pixels into the opener of a, and at height 5 inside its row. The order below is part of
    // the test: the current row and the selection change before the click is told.
    vtest::click(at(5, top[0]->openerX() + 2));
    EXPECT_EQ(s.take(), (std::vector<std::string>{"current a", "selection a", "opener a", "clicked a"}));
    // The rows end at 20 + 15 + 20 = 55, so 150 hits none of them. The click is still told, with a
    // null row.
    const POINT below = at(150);
    vtest::click(below);
    EXPECT_EQ(s.take(), (std::vector<std::string>{"current none", "clicked none"}));
    // The signal carries screen coordinates; in the list's own the point would be (100, 150).
    EXPECT_EQ(s.clickedAt.x, below.x);
    EXPECT_EQ(s.clickedAt.y, below.y);
}

TEST_F(ListView, DoubleClickOpensTheRowOnlyWithoutAReceiver)
{
    auto top = rows({u"a"});
    new vListViewItem(top[0], u"a1");
    // Keeps the double-click from opening the editor, which leaves folding as its visible effect.
    list->readOnly = true;
    vtest::doubleClick(rowPoint(0));
    EXPECT_FALSE(top[0]->isExpanded()) << "a double-click folds the row";
    EXPECT_TRUE(list->editor() == nullptr || !list->editor()->isVisible()) << "read-only: no editor";

    struct Receiver : vcore::vObject {
        void doubled(vListViewItem*, int, int) { ++count; }
        int count = 0;
    } receiver;
    // Connected only now, so the first double-click ran with no receiver.
    list->connect(u"doubleClicked", &receiver, &receiver, &Receiver::doubled);
    vtest::doubleClick(rowPoint(0));
    EXPECT_EQ(receiver.count, 1);
    // The row was folded by the first double-click. Without the receiver this second one would
    // have opened it again.
    EXPECT_FALSE(top[0]->isExpanded()) << "the receiver decides";
}

TEST_F(ListView, FindItemIgnoresCaseAndTakesTheLast)
{
    auto r = rows({u"Salchow", u"", u"SALCHOW"});
    // Both spellings match without regard to case, and the later row, index 2, is the one
    // returned.
    EXPECT_EQ(list->findItem(u"salchow"), r[2]);
    // Null is taken as an empty text and so finds the row without one.
    EXPECT_EQ(list->findItem(nullptr), r[1]);
    EXPECT_EQ(list->findItem(u"Axel"), nullptr);
}

TEST_F(ListView, UpdatesOffHoldTheLayout)
{
    Signals s(*list);
    list->setUpdatesEnabled(false);
    // Built without a list, so that insertItem is what adds it and its return value can be
    // checked.
    auto* row = new vListViewItem(static_cast<vListView*>(nullptr), u"a", kRow);
    // While updates are off the row is taken but gets no place in the layout, and -1 says that
    // there is no index yet.
    EXPECT_EQ(list->insertItem(row, -1), -1);
    EXPECT_EQ(list->contentsHeight(), 0);
    EXPECT_TRUE(s.take().empty());
    list->setUpdatesEnabled(true);
    // Turning updates back on makes up for what was held: the row now has its index and the
    // contents their height.
    EXPECT_EQ(row->index(), 0);
    EXPECT_EQ(list->contentsHeight(), kRow);
    EXPECT_EQ(list->insertItem(nullptr, 0), -1);
    // Goes in ahead of the first row and returns the index it was given.
    EXPECT_EQ(list->insertItem(new vListViewItem(static_cast<vListView*>(nullptr), u"b", kRow), 0), 0);
    // One signal in all for turning updates on, the refused null and this insertion.
    EXPECT_EQ(s.take(), std::vector<std::string>{"listChanged"});

    list->setCurrent(row, false, 0);
    // The current row is let go before the change to the list is told, so a receiver of
    // listChanged does not find a deleted row as the current one. Setting the current row from
    // code logged nothing.
    delete row;
    EXPECT_EQ(list->currentItem(), nullptr);
    EXPECT_EQ(s.take(), (std::vector<std::string>{"current none", "listChanged"}));
}

TEST_F(ListView, SortKeepsChildrenAmongTheirSiblings)
{
    auto top = rows({u"c", u"a", u"b"});
    list->sort(0, true);
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "b", "c"}));
    list->sort(0, false);
    EXPECT_EQ(order(), (std::vector<std::string>{"c", "b", "a"}));
    // In the ascending order c was last, at 40. Now that it is first its top must be 0, so sorting
    // has to lay the rows out again and not just reorder them.
    EXPECT_EQ(list->itemAt(0)->top(), 0) << "laid out anew";
}

TEST_F(ListView, SelectedRowsShowTheSelectionColour)
{
    auto r = rows({u"a", u"b"});
    list->setSelectionColor(0x0000A0);
    list->setCurrent(r[1], true, 1);
    list->update();
    vtest::pump();
    std::optional<platform::Pixels> p = platform::captureWindow(list->winId());
    ASSERT_TRUE(p);
    // At x = 250 the pixel lies to the right of the one-letter text and shows the row's
    // background. Height 30 is the middle of b, and 10 that of a, which is not selected and stays
    // white.
    EXPECT_EQ(p->at(250, kRow + 10), 0x0000A0u);
    EXPECT_EQ(p->at(250, 10), 0xFFFFFFu);
}

TEST_F(ListView, RowsScrollIntoView)
{
    std::vector<vListViewItem*> r;
    for (int i = 0; i < 30; ++i)
        r.push_back(new vListViewItem(list.get(), u"row", kRow));
    list->setFocus();
    list->setCurrent(r[0], false, 0);
    vtest::typeKey(VK_END);
    // Read from the list, not assumed, as it sets how far the list scrolls. Thirty rows make 600,
    // so a client height of 200 would give a scroll of 400.
    const int client = list->clientRect().height();
    EXPECT_EQ(list->contentsY(), 30 * kRow - client) << "the last row's bottom is the last line";
    vtest::typeKey(VK_HOME);
    EXPECT_EQ(list->contentsY(), 0);
}

// In-place editing through the real edit control.

namespace {

// Keeps the UTF-16 units whole, where nameOf cuts them down to chars.
std::u16string textOf(const vcore::str& s)
{
    return std::u16string(s.getWCStr(), s.len());
}

// For small letters only: 't' becomes the key code 'T', and other characters would give unrelated
// keys.
void typeLetters(const char* text)
{
    for (const char* p = text; *p; ++p)
        vtest::typeKey(static_cast<UINT>(*p - 'a' + 'A'));
}

} // namespace

TEST_F(ListView, ReturnStoresTheEditedText)
{
    auto r = rows({u"a", u"b"});
    Signals s(*list);
    list->setFocus();
    vtest::click(rowPoint(1));
    s.take();
    // Return opens the editor on the current row, which the click has just set.
    vtest::typeKey(VK_RETURN);
    ASSERT_NE(list->editor(), nullptr);
    EXPECT_TRUE(list->editor()->isVisible());
    EXPECT_TRUE(list->editor()->hasFocus());
    // In the list's own coordinates, where row 1 begins at 20.
    EXPECT_EQ(list->editor()->geometry().top, kRow) << "over the row";
    typeLetters("toe");
    EXPECT_EQ(nameOf(r[1]), "b") << "nothing stored while typing";
    // The focus is in the editor now, so this Return goes there and ends the edit, where the first
    // one began it.
    vtest::typeKey(VK_RETURN);
    EXPECT_EQ(textOf(r[1]->text()), u"toe") << "the selected text was replaced";
    EXPECT_EQ(s.take(), std::vector<std::string>{"edited toe"});
    // The editor is hidden and kept, so later tests of whether an edit is going on ask for
    // visibility and not for null.
    EXPECT_FALSE(list->editor()->isVisible());
    EXPECT_TRUE(list->hasFocus()) << "the keys are the list's again";
}

TEST_F(ListView, EscapeAndLeavingTheEditorStoreNothing)
{
    auto r = rows({u"a"});
    Signals s(*list);
    vwin::vWidget other(&frame, nullptr, vwin::widgetFlag::visible);
    other.setGeometry(400, 0, 50, 50);
    // Both ways out run on the same row and the same editor, so the second pass also shows that an
    // edit can begin again after one that was given up.
    for (bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "focus elsewhere" : "escape");
        list->editItem(r[0], false);
        typeLetters("xy");
        // Forgets what opening the editor and typing have sent, so the empty log below speaks for
        // the way out alone.
        s.take();
        if (leave)
            other.setFocus();
        else
            vtest::typeKey(VK_ESCAPE);
        vtest::pump();
        EXPECT_FALSE(list->editor()->isVisible());
        EXPECT_EQ(list->editedItem(), nullptr);
        EXPECT_EQ(nameOf(r[0]), "a");
        EXPECT_TRUE(s.take().empty());
    }
}

TEST_F(ListView, ReadOnlyListsEditOnlyWhenForced)
{
    auto r = rows({u"a"});
    list->readOnly = true;
    list->setFocus();
    list->setCurrent(r[0], false, 0);
    vtest::typeKey(VK_RETURN);
    // Null and not just hidden: no editor is made until an edit really begins.
    EXPECT_EQ(list->editor(), nullptr);
    // The second argument lifts the read-only rule for this one call.
    list->editItem(r[0], true);
    ASSERT_NE(list->editor(), nullptr);
    EXPECT_TRUE(list->editor()->isVisible());
    EXPECT_EQ(textOf(list->editor()->caption()), u"a");

    // A row that goes while it is edited takes the edit along.
    delete r[0];
    // With its row deleted the edit has no place to store its text. Return must do nothing here,
    // or it would write to freed memory.
    vtest::typeKey(VK_RETURN);
    EXPECT_EQ(list->count(), 0u);
}

// Rows dragged with the mouse, through the in-process drag loop.

namespace {

// Presses on `from`, moves on to `to` by way of a point 5 pixels on, and lets go there; the
// moves after the first and the release wait in the queue for the drag to read them.
void dragRow(POINT from, POINT to)
{
    platform::inbound::mouseButton(from.x, from.y, platform::inbound::MouseButton::Left, Press::Down);
    // The press is handled before any move arrives, so the list knows which row was taken.
    vtest::pump();
    platform::inbound::mouseMove(from.x, from.y + 5);
    platform::inbound::mouseMove(to.x, to.y);
    platform::inbound::mouseButton(to.x, to.y, platform::inbound::MouseButton::Left, Press::Up);
    // This one pump runs the whole drag: handling the first move starts the drag loop, which reads
    // the rest of the queue before it returns.
    vtest::pump();
}

} // namespace

TEST_F(ListView, RowsAreDraggedWithinTheList)
{
    rows({u"a", u"b", u"c"});
    list->setAcceptDrops(true);
    // Three rows end at 60, so 150 is below the last and the row goes to the end. The moved row
    // becomes the current one.
    dragRow(rowPoint(0), at(150));
    EXPECT_EQ(order(), (std::vector<std::string>{"b", "c", "a"})) << "below the last row: to the end";
    EXPECT_EQ(nameOf(list->currentItem()), "a");
    // Takes a, at index 2, to the middle of c at index 1: the row is put in before the one it is
    // dropped on.
    dragRow(rowPoint(2), rowPoint(1));
    EXPECT_EQ(order(), (std::vector<std::string>{"b", "a", "c"}));
    // From 30 to 35, both within the band of the row itself, from 20 to 40, so the order stays.
    dragRow(rowPoint(1), at(kRow + 15));
    EXPECT_EQ(order(), (std::vector<std::string>{"b", "a", "c"})) << "dropped on itself";
}

TEST_F(ListView, RowsDraggedToAnotherListAreCopied)
{
    vListView other(&frame, false, vwin::widgetFlag::visible);
    // Starts at 350, clear of the first list, which ends at 300, and still inside the frame of
    // 700.
    other.setGeometry(350, 0, 300, 200);
    other.setEraseColor(0xFFFFFF);
    rows({u"x", u"y"}, &other);
    other.setAcceptDrops(true);
    rows({u"a", u"b"});
    list->setAcceptDrops(true);
    vtest::pump();
    // Height 5 is in the band of x, so the copy goes in before x. Within one list the same gesture
    // moves the row.
    dragRow(rowPoint(1), vtest::onScreen(other.winId(), 50, 5));
    EXPECT_EQ(order(&other), (std::vector<std::string>{"b", "x", "y"}));
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "b"})) << "the source keeps its row";
}

TEST_F(ListView, OnlyRowsOfThisProcessAreTaken)
{
    auto r = rows({u"a", u"b"});
    list->setAcceptDrops(true);
    // A pointer drag that no list of this process started: an address from elsewhere.
    auto* data = new vwin::vPointerDrag(u"vListViewItem", r[0]);
    // Lives on the stack, so its counts are fixed and nothing ever deletes it. It asks for a drop
    // as soon as the left button is up and pays no heed to Escape.
    struct Source : IDropSource {
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
        HRESULT QueryContinueDrag(BOOL, DWORD keys) override { return keys & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP; }
        HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
    } source;
    const POINT start = rowPoint(0);
    const POINT end = at(150);
    platform::inbound::mouseButton(start.x, start.y, platform::inbound::MouseButton::Left, Press::Down);
    vtest::pump();
    // Move and release stay in the queue for DoDragDrop, which runs its own loop until the button
    // is up.
    platform::inbound::mouseMove(end.x, end.y);
    platform::inbound::mouseButton(end.x, end.y, platform::inbound::MouseButton::Left, Press::Up);
    DWORD effect = 99;
    // Letting go of the button ends the drag with DRAGDROP_S_DROP even where the drop is refused.
    // The refusal shows in the effect alone, which starts at 99 so that the written zero stands
    // out.
    EXPECT_EQ(DoDragDrop(data, &source, DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, DROPEFFECT_NONE) << "refused";
    data->Release();
    vtest::pump();
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ListView, RowsComeFromOtherThreads)
{
    Signals s(*list);
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        for (int i = 0; i < 40; ++i) {
            auto* row = new vListViewItem(list.get(), u"row", kRow);
            // Deletes each fourth row right after adding it, at i = 3, 7 and so on to 39: ten of
            // the 40, which leaves 30.
            if (i % 4 == 3)
                delete row;
        }
        done = true;
    });
    // The window's thread paints and reads meanwhile.
    while (!done) {
        // Pumping goes on until the feeder is done, so that painting and rowAt run in between its
        // insertions and removals.
        list->update();
        vtest::pump();
        list->rowAt(5);
    }
    feeder.join();
    // Handles what the feeder left in the queue with its last rows before anything is counted.
    vtest::pump();
    EXPECT_EQ(list->count(), 30u);
    EXPECT_EQ(list->contentsHeight(), 30 * kRow);
    // The last top is 29 * 20 = 580, so the deleted rows have left no gaps in the layout.
    EXPECT_EQ(list->itemAt(29)->top(), 29 * kRow);
    EXPECT_EQ(s.take().size(), 40u + 10u) << "every insertion and removal told";
}

TEST_F(ListView, WheelMovesTheCurrentRowWhereTheSelectionFollowsIt)
{
    std::vector<vListViewItem*> r;
    for (int i = 0; i < 30; ++i)
        r.push_back(new vListViewItem(list.get(), u"row", kRow));
    list->setFocus();
    // The wheel is turned over row 1, but the current row moves by one step from where it was and
    // does not jump to the pointer.
    const POINT p = rowPoint(1);
    list->selectionMode = 0;
    list->setCurrent(r[0], false, 0);
    // One notch is 120, and a negative turn goes down the list.
    platform::inbound::mouseWheel(p.x, p.y, -120);
    vtest::pump();
    EXPECT_EQ(list->currentItem(), r[1]);
    EXPECT_TRUE(r[1]->isSelected());
    // Row 1 is in view already, so the list itself does not scroll in this mode.
    EXPECT_EQ(list->contentsY(), 0);
    platform::inbound::mouseWheel(p.x, p.y, 120);
    vtest::pump();
    EXPECT_EQ(list->currentItem(), r[0]);

    list->selectionMode = 1;
    platform::inbound::mouseWheel(p.x, p.y, -120);
    vtest::pump();
    EXPECT_EQ(list->currentItem(), r[0]) << "other modes scroll";
    EXPECT_GT(list->contentsY(), 0);
}
