/*
 * Checks the registry that turns an element name into an object: how a name finds its row, what
 * creation does to the new object and its parent, and how a file's presence picks between two
 * creators. FirstKind and SecondKind differ in className, which tells the tests whose creator ran.
 * As rows stay for the whole process, the shared ones are added once through registerOnce, and
 * tests that add their own use element names not used elsewhere.
 */
#include "kelvo/app/uiClasses.h"

#include "kelvo/app/kelvoClasses.h"
#include "kelvo/app/tests/probe.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/app/uiUpdate.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

using vtest::Probe;

namespace {

// Test classes of their own names: the registry is process-wide and keeps every row.
class FirstKind : public Probe {
public:
    using Probe::Probe;
    const char16_t* className() const override { return u"testFirstKind"; }
    bool isA(const char16_t* name) const override
    {
        return vcore::str::compareI(name, u"testFirstKind") == 0 || Probe::isA(name);
    }
    // What the object had when the registry laid it out at creation.
    void update(const uiUpdate& u) override
    {
        // Looked at before the base class handles the update and never reset, so the flag still
        // tells after creation whether an "x" was there during a layout pass.
        if (attrText(u"x"))
            sawLayoutAttributesAtCreation = true;
        Probe::update(u);
    }
    bool sawLayoutAttributesAtCreation = false;
};

class SecondKind : public Probe {
public:
    using Probe::Probe;
    const char16_t* className() const override { return u"testSecondKind"; }
};

uiObject* makeFirst(uiObject* parent, const char16_t* attributes)
{
    return new FirstKind(parent, attributes);
}

uiObject* makeSecond(uiObject* parent, const char16_t* attributes)
{
    return new SecondKind(parent, attributes);
}

uiObject* makeNothing(uiObject*, const char16_t*)
{
    return nullptr;
}

// The rows cover a usable name, the same name in other letter case, a row without a creator and a
// creator that returns null. Their order matters: makeFirst must be added before makeSecond for
// the first-row rule to be tested.
struct Rows {
    Rows()
    {
        uiAddClass(u"testPanel", makeFirst);
        uiAddClass(u"TESTPANEL", makeSecond);
        uiAddClass(u"testNoCreator", nullptr);
        uiAddClass(u"testFailing", makeNothing);
    }
};

void registerOnce()
{
    // The function-local static adds the rows on the first call, so the tests can run alone or in
    // any order without adding them twice.
    static Rows rows;
}

} // namespace

TEST(UiClasses, LookupIgnoresCaseAndTakesTheFirstRow)
{
    registerOnce();
    for (const char16_t* name : {u"testPanel", u"TESTpanel", u"testpanel"}) {
        uiClass* row = uiFindClass(name);
        ASSERT_NE(row, nullptr);
        // Were the later TESTPANEL row to win or replace the first, this would be makeSecond.
        EXPECT_EQ(row->creator, &makeFirst);
        EXPECT_EQ(std::u16string(row->name.getWCStr()), u"testPanel");
    }
    EXPECT_EQ(uiFindClass(u"testPanels"), nullptr);
    EXPECT_EQ(uiFindClass(nullptr), nullptr);
}

TEST(UiClasses, CreatedObjectTakesTheNameAsWrittenAndIsLaidOut)
{
    registerOnce();
    Probe parent(nullptr, uR"(width="200" height="100")");
    // The parent needs its own box first, because the child's fractions are taken of it.
    parent.update(uiUpdate());
    uiObject* made = uiCreateObject(u"TestPANEL", &parent, uR"(x="0.5" width="0.25")");
    ASSERT_NE(made, nullptr);
    auto* first = dynamic_cast<FirstKind*>(made);
    ASSERT_NE(first, nullptr);
    // The tag keeps the caller's spelling, while the row keeps the one it was registered with.
    EXPECT_EQ(std::u16string(made->tag.getWCStr()), u"TestPANEL");
    EXPECT_EQ(made->parent, &parent);
    EXPECT_EQ(first->resizes, std::vector<bool>{true}) << "\"resized\" at creation";
    EXPECT_TRUE(first->sawLayoutAttributesAtCreation) << "the creator's attribute text is there";
    // Half of the parent's 200 is 100, and a quarter of it is 50.
    EXPECT_DOUBLE_EQ(made->x, 100);
    EXPECT_DOUBLE_EQ(made->width, 50);
    EXPECT_EQ(parent.notes, std::vector<std::u16string>{u"created"});
    EXPECT_EQ(parent.senders, std::vector<uiObject*>{made});
}

TEST(UiClasses, NewObjectHasOnlyItsAttributeTextAtFirst)
{
    registerOnce();
    // Without a parent the object belongs to the caller, so the test holds it in a unique_ptr.
    std::unique_ptr<uiObject> made(uiCreateObject(u"testpanel", nullptr, u""));
    ASSERT_NE(made, nullptr);
    // The cast holds because "testpanel" resolves to makeFirst. With an empty attribute text there
    // is no "x" to see.
    EXPECT_FALSE(static_cast<FirstKind*>(made.get())->sawLayoutAttributesAtCreation);
    EXPECT_DOUBLE_EQ(made->width, 0) << "its first box is empty";
    EXPECT_EQ(made->parent, nullptr);
}

TEST(UiClasses, NamesWithoutAUsableRowMakeNothing)
{
    registerOnce();
    Probe parent(nullptr);
    // Three ways to fail: no row at all, a row with a null creator, and a creator that makes
    // nothing.
    EXPECT_EQ(uiCreateObject(u"uiNothing", &parent, u""), nullptr);
    EXPECT_EQ(uiCreateObject(u"testNoCreator", &parent, u""), nullptr);
    EXPECT_EQ(uiCreateObject(u"testFailing", &parent, u""), nullptr);
    // A failed creation must leave no trace in the parent, neither a "created" note nor a child.
    EXPECT_TRUE(parent.notes.empty());
    EXPECT_EQ(parent.children.count(), 0u);
}

TEST(UiClasses, FileChoosesTheClassWhenTheRowIsAdded)
{
    // Each test runs in a fresh working directory.
    struct {
        const char* name;
        // Each case has its own element name; with a shared one the first case's row would keep
        // answering for the later ones.
        const char16_t* element;
        const char* create; // "file", "dir" or nothing
        const char16_t* expectedClass;
    } const rows[] = {
        {"absent", u"testReplayAbsent", nullptr, u"testSecondKind"},
        {"present as a file", u"testReplayFile", "file", u"testFirstKind"},
        {"present as a directory", u"testReplayDir", "dir", u"testFirstKind"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A new directory for each case, so a file made by one is not found by the next.
        vtest::TempDir dir;
        const std::string ini = dir.file("rtsp.ini");
        if (r.create && std::string(r.create) == "file") {
            ASSERT_TRUE(vtest::writeFile(ini, "rtsp.url=rtsp://127.0.0.1/x\n"));
        }
        if (r.create && std::string(r.create) == "dir") {
            ASSERT_EQ(::mkdir(ini.c_str(), 0700), 0);
        }
        // Widened byte by byte; the unsigned cast keeps a byte above 0x7F from being
        // sign-extended.
        std::u16string path;
        for (char ch : ini)
            path += static_cast<char16_t>(static_cast<unsigned char>(ch));
        // The creator for a present file comes first, the one for an absent file second.
        ASSERT_TRUE(uiAddClassByFile(r.element, path.c_str(), makeFirst, makeSecond));
        std::unique_ptr<uiObject> made(uiCreateObject(r.element, nullptr, u""));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(std::u16string(made->className()), r.expectedClass);
    }
}

TEST(UiClasses, FileInTheWorkingDirectoryAndLaterChanges)
{
    // The file is empty, so its presence alone decides, and the relative name is looked up in the
    // working directory.
    ASSERT_TRUE(vtest::writeFile("rtsp.ini", ""));
    ASSERT_TRUE(uiAddClassByFile(u"testReplayHere", u"rtsp.ini", makeFirst, makeSecond));
    // Removed before anything is created: a check made at creation time would now choose
    // testSecondKind.
    ASSERT_EQ(::remove("rtsp.ini"), 0);
    std::unique_ptr<uiObject> made(uiCreateObject(u"testreplayhere", nullptr, u""));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::u16string(made->className()), u"testFirstKind") << "chosen once, when the row was added";
}

TEST(UiClasses, LinksOutliveTheirParentAndHubsDoNot)
{
    // The comma expression runs kelvoUseClassTable before uiRegisterClasses, and the static keeps
    // both to one run.
    static const bool registered = (kelvoUseClassTable(), uiRegisterClasses(), true);
    (void)registered;
    auto parent = std::make_unique<Probe>(nullptr);
    uiObject* link = uiCreateObject(u"zavcommclient", parent.get(), u"type=\"calc\"");
    uiObject* hub = uiCreateObject(u"ZAVCommMapper", parent.get(), u"");
    ASSERT_NE(link, nullptr);
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(std::u16string(link->className()), u"ZAVCommClient");
    EXPECT_TRUE(link->isA(u"zavcommclient"));
    EXPECT_TRUE(link->isA(u"uiObject"));
    EXPECT_EQ(std::u16string(link->tag.getWCStr()), u"zavcommclient");
    EXPECT_EQ(std::u16string(hub->className()), u"ZAVCommMapper");
    EXPECT_TRUE(hub->isA(u"ZAVCommMapper"));
    EXPECT_FALSE(hub->isA(u"ZAVCommClient"));

    // The link survives with its parent pointer cleared, so the test has to delete it. The hub
    // pointer is not used from here on.
    parent.reset();
    EXPECT_EQ(link->parent, nullptr);
    delete link;
}
