/*
 * Works the layout inspector the way a user does, with real windows, clicks and keys. Each test
 * writes a layout and opens it in a ZAVFront, which creates an object tree and a property list
 * when the root element asks for them. A click in the tree chooses the object whose attributes the
 * property list shows, and Return there edits a value and writes it back to the object. open() has
 * to succeed before any other helper is used, because tree() and properties() follow pointers that
 * are null without an inspector.
 */
#include "kelvo/app/uiObjList.h"

#include "framework/extras/vLineEdit.h"
#include "kelvo/app/KelvoStartup.h"
#include "kelvo/app/ZAVFront.h"
#include "kelvo/app/kelvoClasses.h"
#include "kelvo/app/tests/screenInput.h"
#include "kelvo/app/uiObjProps.h"
#include "kelvo/app/uiWidget.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The tests rely on this order: the tree rows are root, MAIN, greeting, plain and SECOND, numbered
// 0 to 4. The greeting has five attributes, with text as the second. The values Hello and 0.5 each
// occur once in its list, so a property row can be found by its value.
const std::string kEditorLayout = R"(<uiWidget name="root" editor="1">
	<uiPanel name="MAIN" width="1" height="1" color="0x1E3250">
		<uiText name="greeting" text="Hello" x="0" y="0" width="0.5" />
		<uiText name="plain" />
		<group><uiText text="inside an element without a class" /></group>
	</uiPanel>
	<uiPanel name="SECOND" width="1" height="1" color="0x402A58" />
</uiWidget>
)";

std::u16string textOf(const vcore::str& s)
{
    return std::u16string(s.getWCStr(), s.len());
}

std::vector<std::u16string> rowTexts(vwin::vListView& list)
{
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < list.count(); ++i)
        out.push_back(textOf(list.itemAt(static_cast<int>(i))->text()));
    return out;
}

// The virtual key codes of letters equal their capitals and those of digits equal the digits, so
// 't' is sent as 'T' and '1' as itself. Other characters have no such match and do not belong in
// the text.
void typeLetters(const char* text)
{
    for (const char* p = text; *p; ++p)
        vtest::typeKey(*p >= 'a' && *p <= 'z' ? static_cast<UINT>(*p - 'a' + 'A') : static_cast<UINT>(*p));
}

// The main window of a layout whose root asks for the inspector.
class Inspector : public testing::Test {
protected:
    static void SetUpTestSuite() { kelvoUseClassTable(); }
    // The assertions in here end only this helper; a test that calls it goes on after a failure.
    void open(const std::string& layout)
    {
        ASSERT_TRUE(vtest::writeFile("layout.xml", layout));
        front = std::make_unique<ZAVFront>(u"layout.xml");
        ASSERT_TRUE(vtest::pumpScreenUntil([&] { return IsWindowVisible(front->winId()) != FALSE; }));
    }
    void TearDown() override
    {
        front.reset();
        MSG m;
        // Leftover messages are removed without being dispatched, so that the next test does not
        // start with input or window messages from this one.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // The inspector's windows lie where the main window opened over them: the user brings
    // them to the front before working with them.
    void raise()
    {
        tree().raise();
        properties().raise();
        vtest::pumpScreen();
    }
    // Clicks the row of the list that shows `text`.
    void clickRow(vwin::vListView& list, const char16_t* text)
    {
        raise();
        vwin::vListViewItem* row = list.findItem(text);
        ASSERT_NE(row, nullptr);
        // Scrolling may change the list's origin, so it has to come before the click point is
        // worked out.
        list.ensureVisible(row);
        // A row's top is measured in the list's content, and adding the origin turns it into a
        // position in the window: a row at 200 in a list with origin -50 is clicked from 150 on.
        // Half the row height aims at its middle.
        vtest::click(vtest::onScreen(list.winId(), 150, row->top() + list.origin.y + row->height() / 2));
    }
    uiObjList& tree() { return *front->objectList(); }
    uiObjProps& properties() { return *front->propertyList(); }

    // Members are destroyed in reverse order, so the startup object outlives the window declared
    // after it.
    KelvoStartup startup;
    std::unique_ptr<ZAVFront> front;
};

} // namespace

TEST_F(Inspector, TreeListsEveryLayoutObjectUnderItsParent)
{
    open(kEditorLayout);
    ASSERT_NE(front->objectList(), nullptr);
    ASSERT_NE(front->propertyList(), nullptr);
    EXPECT_EQ(textOf(tree().caption()), u"Objects");
    EXPECT_EQ(textOf(properties().caption()), u"Properties");
    EXPECT_TRUE(tree().isVisible());
    EXPECT_TRUE(properties().isVisible());
    EXPECT_EQ(tree().windowRect().top, 0);
    EXPECT_EQ(properties().windowRect().top, 300);
    EXPECT_TRUE(tree().readOnly);
    EXPECT_FALSE(properties().readOnly);

    // A row shows the class name, followed by an equals sign and the text if the object has one;
    // that is why the second uiText has no suffix.
    EXPECT_EQ(rowTexts(tree()),
              (std::vector<std::u16string>{u"uiWidget", u"uiPanel", u"uiText=Hello", u"uiText", u"uiPanel"}))
        << "objects inside a plain element get no row";
    vwin::vListViewItem* panel = tree().itemAt(1);
    EXPECT_EQ(tree().itemAt(2)->parent(), panel);
    EXPECT_EQ(tree().itemAt(4)->parent(), tree().itemAt(0));
    EXPECT_EQ(tree().findItem(front->rootObject()), tree().itemAt(0));
    EXPECT_EQ(properties().count(), 0u) << "no object chosen yet";
}

TEST_F(Inspector, NoInspectorUnlessTheRootAsks)
{
    open(R"(<uiWidget name="root" editor="0"><uiPanel name="MAIN" /></uiWidget>)");
    EXPECT_EQ(front->objectList(), nullptr);
    EXPECT_EQ(front->propertyList(), nullptr);
}

TEST_F(Inspector, ClickedRowShowsItsAttributesAndBringsAPanelToTheFront)
{
    open(kEditorLayout);
    auto* root = front->rootWidget();
    auto* second = root->find(u"SECOND", u"");
    ASSERT_NE(second, nullptr);
    // SECOND must not be in front yet, or the last check of this test would prove nothing.
    EXPECT_NE(root->activePanel(), second);

    clickRow(tree(), u"uiText=Hello");
    uiObject* greeting = root->find(u"greeting", u"");
    EXPECT_EQ(properties().object(), greeting);
    ASSERT_EQ(properties().count(), greeting->attributes.count());
    EXPECT_EQ(properties().count(), 5u);
    EXPECT_EQ(textOf(properties().itemAt(1)->text()), u"Hello");

    // Another object replaces the rows; a panel also comes to the front.
    vwin::vListViewItem* secondRow = tree().itemAt(4);
    // Both panels have the same row text, so clickRow() could not tell them apart; the row is
    // taken by index and clicked 5 pixels below its top.
    vtest::click(vtest::onScreen(tree().winId(), 150, secondRow->top() + tree().origin.y + 5));
    EXPECT_EQ(properties().object(), second);
    EXPECT_EQ(properties().count(), second->attributes.count());
    EXPECT_EQ(root->activePanel(), second);
}

TEST_F(Inspector, ReturnWritesThePropertyAndEscapeLeavesIt)
{
    open(kEditorLayout);
    uiObject* greeting = front->rootWidget()->find(u"greeting", u"");
    clickRow(tree(), u"uiText=Hello");
    // The greeting is half as wide as its panel, so twice its width is the panel's. This has to be
    // read before the edit changes it.
    const double panelWidth = greeting->width * 2;

    // width="0.5" becomes "1": the text takes its geometry anew, as wide as its panel.
    clickRow(properties(), u"0.5");
    vtest::typeKey(VK_RETURN);
    ASSERT_NE(properties().editor(), nullptr);
    ASSERT_TRUE(properties().editor()->isVisible());
    // The typed text replaces the old value as a whole: the attribute ends up as 1, not as 0.51.
    typeLetters("1");
    vtest::typeKey(VK_RETURN);
    EXPECT_EQ(textOf(greeting->attrText(u"width")), u"1");
    EXPECT_DOUBLE_EQ(greeting->width, panelWidth);
    EXPECT_FALSE(properties().editor()->isVisible());

    clickRow(properties(), u"Hello");
    vtest::typeKey(VK_RETURN);
    typeLetters("toe");
    // Escape closes the editor and drops what was typed, so the attribute keeps its old text.
    vtest::typeKey(VK_ESCAPE);
    EXPECT_EQ(textOf(greeting->attrText(u"text")), u"Hello");
    EXPECT_FALSE(properties().editor()->isVisible());
}

TEST_F(Inspector, TreeIsReadOnlyAndFoldsOnDoubleClick)
{
    open(kEditorLayout);
    clickRow(tree(), u"uiText=Hello");
    vtest::typeKey(VK_RETURN);
    // A null pointer means that no editor was ever created. The property list differs: its editor
    // remains after use and is only hidden, so the test above asks for its visibility.
    EXPECT_EQ(tree().editor(), nullptr) << "Return opens no editor";

    vwin::vListViewItem* panel = tree().itemAt(1);
    ASSERT_TRUE(panel->isExpanded());
    raise();
    // One point serves both double-clicks, because folding a panel hides the rows below it and
    // leaves its own row in place.
    const POINT p = vtest::onScreen(tree().winId(), 150, panel->top() + tree().origin.y + 5);
    vtest::doubleClick(p);
    EXPECT_FALSE(panel->isExpanded()) << "a double-click folds the panel";
    // Folding removes nothing from the list: the greeting is still item 2 and is merely not
    // visible.
    EXPECT_FALSE(tree().itemAt(2)->isVisible());
    EXPECT_EQ(tree().editor(), nullptr) << "and opens no editor";
    vtest::doubleClick(p);
    EXPECT_TRUE(panel->isExpanded());
}
