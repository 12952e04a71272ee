/*
 * Drives a real main window from small layout files and checks how it is placed, built, closed,
 * resized, painted and sent commands. Each window test writes a layout, builds the front from it
 * and pumps messages until an effect shows, because painting, focus, keys and close requests
 * arrive through the message queue. Recording objects named in the layouts append what they
 * receive to one shared record, which the tests then read. That record is cleared before each
 * test, and the front is destroyed before the queue is drained, so no window or quit message
 * carries over.
 */
#include "kelvo/app/ZAVFront.h"

#include "kelvo/app/KelvoStartup.h"
#include "kelvo/app/kelvoClasses.h"
#include "kelvo/app/tests/probe.h"
#include "kelvo/app/tests/screenInput.h"
#include "kelvo/app/uiClasses.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiTextBox.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/app/uiWidget.h"
#include "platform/sys/osText.h"
#include "platform/user/capture.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using vtest::Probe;

namespace {

// What the layouts' test objects saw: commands with their first argument, updates, and the
// thread each command ran on.
struct Seen {
    // Entry i here, in threads and in widths describes the same command: the recorder appends one
    // item to each per command. Tests find a command's index here and use it in the other two, so
    // keep the three in step.
    std::vector<std::u16string> commands;
    std::vector<std::u16string> updates;
    std::vector<std::thread::id> threads;
    int deleted = 0;
    // The main window's client width when each command arrived.
    std::vector<int> widths;
};
// Global because the layout creates the recorders through plain factory functions, which receive
// nothing but a parent and attributes.
Seen seen;
// The window whose client width is stored with each command. It is null until open() has
// constructed the front, and again after TearDown.
HWND watchedWindow = nullptr;

// "testRecorder" records; "testCloseKeeper" also handles "close", as the screen controller does.
class Recorder : public Probe {
public:
    Recorder(uiObject* parent, const char16_t* attributes) : Probe(parent, attributes)
    {
        // Captures nothing and writes to the globals, so several recorders in one layout share one
        // list in the order they were reached.
        onCommand = [](uiCmd& cmd) {
            std::u16string text(cmd.getWCStr());
            // Rebuilds the text as name plus first argument, so a command made from "hello there"
            // is stored as "hello there". Further arguments are dropped.
            if (cmd.argCount())
                text += u" " + std::u16string(cmd.arg(0).getWCStr());
            seen.commands.push_back(text);
            seen.threads.push_back(std::this_thread::get_id());
            // Starts zeroed, so a command that arrives while no window is watched is stored with
            // width 0 if the call fails.
            RECT r{};
            GetClientRect(watchedWindow, &r);
            seen.widths.push_back(r.right);
        };
    }
    // Counts destroyed recorders, CloseKeeper included, which lets tests prove that a tree was
    // deleted with its window.
    ~Recorder() override { ++seen.deleted; }
    void update(const uiUpdate& u) override
    {
        seen.updates.emplace_back(u.getWCStr());
        Probe::update(u);
    }
};

class CloseKeeper : public Recorder {
public:
    // Set in the body because the member belongs to a base class. The inherited onCommand still
    // records "close", so a test can see that it arrived even though it was handled here.
    CloseKeeper(uiObject* parent, const char16_t* attributes) : Recorder(parent, attributes) { consumes = {u"close"}; }
};

// The new object belongs to the tree that asked for it; the deletion counts in the tests depend on
// the tree deleting it.
uiObject* makeRecorder(uiObject* parent, const char16_t* attributes)
{
    return new Recorder(parent, attributes);
}

uiObject* makeCloseKeeper(uiObject* parent, const char16_t* attributes)
{
    return new CloseKeeper(parent, attributes);
}

// A root window and panels inside each other, `levels` in all, each on a line of its own; the
// innermost records what it is given.
std::string nested(int levels)
{
    std::string layout = "<uiWidget name=\"root\">\n";
    // Starts at 2 and stops before `levels` because the root is the first level and the recorder
    // the last. nested(256) therefore writes 254 panels, and nested(2) none.
    for (int level = 2; level < levels; ++level)
        layout += "<uiPanel name=\"p" + std::to_string(level) + "\" x=\"0\" y=\"0\" width=\"1\" height=\"1\">\n";
    layout += "<testRecorder name=\"innermost\" x=\"0.5\" y=\"0.5\" width=\"0.5\" height=\"0.5\" />\n";
    // Must run exactly as often as the opening loop, or the elements would not balance.
    for (int level = 2; level < levels; ++level)
        layout += "</uiPanel>\n";
    return layout + "</uiWidget>\n";
}

// Compares whole strings, so a name recorded with an argument is not counted under the name alone.
int count(const std::vector<std::u16string>& list, const std::u16string& item)
{
    return static_cast<int>(std::count(list.begin(), list.end(), item));
}

class MainWindow : public testing::Test {
protected:
    // Runs once before the first test of the suite. Without these two registrations the layouts'
    // test elements would have no class and nothing would be recorded.
    static void SetUpTestSuite()
    {
        kelvoUseClassTable();
        uiAddClass(u"testRecorder", makeRecorder);
        uiAddClass(u"testCloseKeeper", makeCloseKeeper);
    }
    void SetUp() override { seen = Seen(); }
    void TearDown() override
    {
        // Has to come before the drain below. A quit message left in the queue would be picked up
        // by the next test that calls quitPosted().
        front.reset();
        watchedWindow = nullptr;
        // The window's end posts the quit message for the loop; no loop runs here.
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // Returns void because the ASSERT macros need it. It waits for the window to become visible,
    // so it suits only layouts that do build a window; tests of failing layouts construct the
    // front themselves.
    void open(const std::string& layout)
    {
        ASSERT_TRUE(vtest::writeFile("layout.xml", layout));
        front = std::make_unique<ZAVFront>(u"layout.xml");
        watchedWindow = front->winId();
        ASSERT_TRUE(vtest::pumpScreenUntil([&] { return IsWindowVisible(front->winId()) != FALSE; }));
    }
    // The quit message the window's end posted, and its code.
    static bool quitPosted(int& code)
    {
        // The filter lets through nothing but WM_QUIT, and the call does not block. The message is
        // removed, so a second call for the same quit returns false.
        MSG m;
        if (!PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            return false;
        code = static_cast<int>(m.wParam);
        return true;
    }

    // Declared before front so that it is destroyed after it: the front is gone before startup's
    // destructor runs.
    KelvoStartup startup;
    std::unique_ptr<ZAVFront> front;
};

// Width and height of 1 mean the full extent of the parent, so the panel's colour is expected at
// the window's centre. The F1 hotkey yields the command "hotkey F1", which the recorder in the
// same panel stores.
const std::string kPanelLayout = R"(<!-- one panel -->
<uiWidget name="root">
	<uiPanel name="MAIN" width="1" height="1" color="0x1E3250">
		<testRecorder name="recorder" />
		<uiHotkey key="F1" cmd="hotkey F1" />
	</uiPanel>
</uiWidget>
)";

} // namespace

// Needs no fixture, since placement() is given the screen size as arguments and no window is
// created.
TEST(MainWindowPlacement, SizedForThePrimaryScreen)
{
    struct Row {
        int sw, sh;
        RECT r;
    };
    // Width and height are chosen separately: a 1024 x 600 screen gives 1024 wide but still 600
    // high. The thresholds are inclusive, as 800 x 600 keeps 800 x 600 while 801 x 601 moves up to
    // 1024 x 751. At 1920 the width stays 1280 and the left edge moves to 10.
    const Row rows[] = {
        {640, 480, {0, 30, 800, 630}},      {800, 600, {0, 30, 800, 630}},        {801, 601, {0, 30, 1024, 781}},
        {1024, 768, {0, 30, 1024, 781}},    {1280, 800, {0, 30, 1280, 781}},      {1920, 1080, {10, 30, 1290, 781}},
        {1024, 600, {0, 30, 1024, 630}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.sw) + " x " + std::to_string(row.sh));
        const RECT r = ZAVFront::placement(row.sw, row.sh);
        EXPECT_EQ(r.left, row.r.left);
        EXPECT_EQ(r.top, row.r.top);
        EXPECT_EQ(r.right, row.r.right);
        EXPECT_EQ(r.bottom, row.r.bottom);
    }
}

TEST_F(MainWindow, BuildsTheTreeAndFillsItsClientAreaWithTheRoot)
{
    open(kPanelLayout);
    ASSERT_NE(front->rootWidget(), nullptr);
    EXPECT_EQ(front->rootObject(), front->rootWidget());
    EXPECT_EQ(std::u16string(front->caption().getWCStr()), u"Kelvo");
    EXPECT_EQ(count(seen.updates, u"builded"), 1);
    EXPECT_EQ(count(seen.updates, u"completed"), 1);

    // Computed from the actual screen, so the test holds on any display size. The placement is
    // compared with the client area, not with the outer frame.
    const RECT expected = ZAVFront::placement(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    const vwin::vRect client = front->clientRect();
    EXPECT_EQ(client.width(), expected.right - expected.left);
    EXPECT_EQ(client.height(), expected.bottom - expected.top);
    uiWidget& root = *front->rootWidget();
    EXPECT_EQ(GetParent(root.winId()), front->winId());
    EXPECT_EQ(root.clientRect().width(), client.width());
    EXPECT_EQ(root.clientRect().height(), client.height());
    // The root's attributes must hold the size in pixels, matching its real client area.
    EXPECT_EQ(root.attrInt(u"width"), client.width());
    EXPECT_EQ(root.attrInt(u"height"), client.height());

    // Painting happens some time after the window is shown, hence the polling. A missing or tiny
    // capture counts as not ready yet, which also keeps the centre pixel inside the image.
    ASSERT_TRUE(vtest::pumpScreenUntil([&] {
        const auto p = platform::captureWindow(root.winId());
        return p && p->width > 10 && p->at(p->width / 2, p->height / 2) == 0x1E3250;
    })) << "the panel fills the window";
}

TEST_F(MainWindow, ClosesOnlyWhenNoObjectHandlesClose)
{
    struct Row {
        const char* name;
        const char* object;
        bool closes;
    };
    const Row rows[] = {
        {"nothing handles it", "testRecorder", true},
        {"an object handles it", "testCloseKeeper", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        seen = Seen();
        open(std::string("<uiWidget><uiPanel><") + row.object + " /></uiPanel></uiWidget>");
        // Kept in a local because the handle is still needed after the window has been destroyed.
        const HWND window = front->winId();
        platform::inbound::closeRequested(window);
        // Both rows must see the command once: the objects are asked first, and the window closes
        // only if none of them takes it.
        ASSERT_TRUE(vtest::pumpScreenUntil([&] { return count(seen.commands, u"close") == 1; }));
        int code = -1;
        if (row.closes) {
            EXPECT_FALSE(IsWindow(window));
            // The front object still exists here; its tree has to be gone already, before front is
            // reset.
            EXPECT_EQ(front->rootObject(), nullptr);
            EXPECT_EQ(seen.deleted, 1) << "the tree goes with the window";
            EXPECT_TRUE(quitPosted(code));
            EXPECT_EQ(code, 0);
        } else {
            // Pumps once more so that a wrongly delayed close would have happened before the check
            // that the window still exists.
            vtest::pumpScreen();
            EXPECT_TRUE(IsWindow(window));
            EXPECT_FALSE(quitPosted(code));
        }
        // Ends the row's window and empties the queue, so the next row starts without an old quit
        // message. The later call by the framework then finds front already null.
        TearDown();
    }
}

TEST_F(MainWindow, WithoutALayoutTheWindowStaysHiddenAndClosesAtOnce)
{
    // Bypasses open(), which would wait for a window that does not become visible.
    front = std::make_unique<ZAVFront>(u"missing.xml");
    EXPECT_EQ(front->rootObject(), nullptr);
    EXPECT_EQ(front->rootWidget(), nullptr);
    const HWND window = front->winId();
    vtest::pumpScreen();
    EXPECT_FALSE(IsWindowVisible(window));
    platform::inbound::closeRequested(window);
    // With no tree there is no object that could take the close request, so the window must go,
    // and quit must still be posted or a running loop would not end.
    EXPECT_TRUE(vtest::pumpScreenUntil([&] { return !IsWindow(window); }));
    int code = -1;
    EXPECT_TRUE(quitPosted(code));
}

// A layout that makes no window is named with its folder and the reason.
TEST_F(MainWindow, ALayoutThatMakesNoWindowIsNamedWithItsFolderAndTheReason)
{
    enum class Made { nothing, file, folder };
    struct Row {
        const char* name;
        const char* file; // what the station is given, relative to the working folder
        Made made;        // what is there under that name
        std::string bytes;
        const char* why; // '@' for the working folder
        bool refused = false; // nothing at all is made of it
    };
    // File names differ between rows, as all of them are created in the same working folder. The
    // oversized file also has over four million lines, so its expected message shows that size is
    // reported ahead of the line count.
    const Row rows[] = {
        {"missing", "ZAVJudgeGUI.xml", Made::nothing, "",
         "Kelvo cannot read its layout \"ZAVJudgeGUI.xml\" in the folder \"@\": No such file or directory."},
        {"missing in a folder", "layouts/x.xml", Made::nothing, "",
         "Kelvo cannot read its layout \"x.xml\" in the folder \"@/layouts\": No such file or directory."},
        {"a folder", "dir.xml", Made::folder, "",
         "Kelvo cannot read its layout \"dir.xml\" in the folder \"@\": Is a directory."},
        {"empty", "empty.xml", Made::file, "",
         "Kelvo cannot use its layout \"empty.xml\" in the folder \"@\": the file is empty."},
        {"no element", "text.xml", Made::file, "just text\n",
         "Kelvo cannot use its layout \"text.xml\" in the folder \"@\": the file holds no element."},
        {"unknown root", "other.xml", Made::file, "<uiNothing name=\"root\"><uiPanel /></uiNothing>\n",
         "Kelvo cannot use its layout \"other.xml\" in the folder \"@\": its root element \"uiNothing\" is no element "
         "Kelvo knows."},
        {"nested one level past the bound", "deep.xml", Made::file, nested(257),
         "Kelvo cannot use its layout \"deep.xml\" in the folder \"@\": its elements nest deeper than 256 levels.", true},
        {"30,000 nested panels", "deeper.xml", Made::file, nested(30000),
         "Kelvo cannot use its layout \"deeper.xml\" in the folder \"@\": its elements nest deeper than 256 levels.", true},
        {"larger than four mebibytes", "large.xml", Made::file,
         "<uiWidget name=\"root\" />\n<!--" + std::string(4 * 1024 * 1024, '\n') + "-->\n",
         "Kelvo cannot use its layout \"large.xml\" in the folder \"@\": the file is larger than 4194304 bytes.", true},
        {"a line of 65,537 characters", "wide.xml", Made::file,
         "<uiWidget name=\"root\" text=\"" + std::string(65537 - 26, 'x') + "\" />\n",
         "Kelvo cannot use its layout \"wide.xml\" in the folder \"@\": the file has a line longer than 65536 "
         "characters.", true},
        {"262,145 lines", "long.xml", Made::file, "<uiWidget name=\"root\" />" + std::string(262145, '\n'),
         "Kelvo cannot use its layout \"long.xml\" in the folder \"@\": the file has more than 262144 lines.", true},
    };
    char here[4096] = {};
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.made == Made::folder) {
            ASSERT_EQ(mkdir(row.file, 0700), 0);
        } else if (row.made == Made::file) {
            ASSERT_TRUE(vtest::writeFile(row.file, row.bytes));
        }
        seen = Seen();
        front = std::make_unique<ZAVFront>(vcore::str(row.file).getWCStr());
        // The flag marks the layouts that break a limit on depth, size, line length or line count.
        // For the other rows only the message is checked.
        if (row.refused) {
            EXPECT_EQ(front->root, nullptr) << "nothing is made of a layout that is refused";
            EXPECT_TRUE(seen.updates.empty());
        }
        std::string why = row.why;
        // The folder is known only at run time. With a working folder of /tmp/t, "@/layouts"
        // becomes "/tmp/t/layouts". Each expected text needs its '@', because replace() throws
        // when find() returns npos.
        why.replace(why.find('@'), 1, here);
        EXPECT_EQ(platform::toOsText(kelvoLayoutFailure(vcore::str(row.file), *front)), why);
        // Without this, the next assignment would build the new front while the old one still
        // existed.
        front.reset();
    }
    // The counter-case: a layout that works must give an empty message.
    open(kPanelLayout);
    EXPECT_EQ(kelvoLayoutFailure(vcore::str(u"layout.xml"), *front), u"") << "a layout that makes its window";
}

// A layout nested as deep as a layout may be is built, laid out, offered commands and painted
// like any other, and goes with its window.
TEST_F(MainWindow, ALayoutNestedToTheBoundIsBuiltAndWorks)
{
    // The bound is inclusive: 256 levels are accepted here, while the table above expects 257 to
    // be refused.
    open(nested(256));
    ASSERT_NE(front->rootObject(), nullptr);
    EXPECT_EQ(count(seen.updates, u"completed"), 1);
    uiObject* innermost = front->rootObject()->find(u"innermost", u"");
    ASSERT_NE(innermost, nullptr);
    uiCmd hello(u"hello there");
    // False means that no object consumed the command, although it travelled through every level
    // to the innermost recorder.
    EXPECT_FALSE(front->rootObject()->command(&hello));
    EXPECT_EQ(count(seen.commands, u"hello there"), 1);
    front->invalidate();
    vtest::pumpScreen();
    front.reset();
    EXPECT_EQ(seen.deleted, 1);
}

TEST_F(MainWindow, FunctionKeysSizeTheWindowAfterTheRootHadTheKey)
{
    open(kPanelLayout);
    front->setFocus();
    // Typed keys go to the window with the focus, so typing before this point could miss the
    // front.
    ASSERT_TRUE(vtest::pumpScreenUntil([&] { return front->hasFocus(); }));
    ASSERT_TRUE(vtest::pumpScreenUntil([&] { return count(seen.commands, u"focus 1") >= 1; }))
        << "the tree hears of the focus";
    const int before = front->clientRect().width();

    vtest::typeKey(VK_F1);
    ASSERT_TRUE(vtest::pumpScreenUntil([&] { return front->clientRect().width() == 1024; }));
    EXPECT_EQ(front->clientRect().height(), 768);
    const auto hotkey = std::find(seen.commands.begin(), seen.commands.end(), u"hotkey F1");
    ASSERT_NE(hotkey, seen.commands.end());
    // The stored width tells the order of events. Had the resize come first, the width recorded
    // with the hotkey would be 1024 instead of the earlier one.
    EXPECT_EQ(seen.widths[static_cast<size_t>(hotkey - seen.commands.begin())], before)
        << "the root widget had the key before the window was resized";
    EXPECT_EQ(front->rootWidget()->clientRect().width(), 1024) << "the root follows";

    vtest::typeKey(VK_F2);
    ASSERT_TRUE(vtest::pumpScreenUntil([&] { return front->clientRect().width() == 1280; }));
    EXPECT_EQ(front->clientRect().height(), 800);
    EXPECT_EQ(front->rootWidget()->attrInt(u"height"), 800);
}

TEST_F(MainWindow, CommandsOfOtherThreadsRunOnTheMainThread)
{
    open(kPanelLayout);
    uiObject* root = front->rootObject();
    std::thread worker([root] {
        uiCmd cmd(vcore::str(u"from worker"));
        root->command(&cmd);
    });
    // The main thread is not pumping while it waits here, so command() must return without waiting
    // for it, or the join would not end. The worker's cmd is gone by the time the command runs in
    // the pump below.
    worker.join();
    ASSERT_TRUE(vtest::pumpScreenUntil([&] { return count(seen.commands, u"from worker") == 1; }));
    const auto at = std::find(seen.commands.begin(), seen.commands.end(), u"from worker");
    EXPECT_EQ(seen.threads[static_cast<size_t>(at - seen.commands.begin())], std::this_thread::get_id());
}

TEST_F(MainWindow, ObjectsInsideAnElementWithoutAClassStayInTheTree)
{
    open("<uiWidget><unknownThing><testRecorder name=\"inside\" /></unknownThing>"
         "<testRecorder name=\"after\" /></uiWidget>");
    uiObject* root = front->rootObject();
    ASSERT_NE(root, nullptr);
    uiObject* inside = root->find(u"inside", u"");
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(inside->parent, nullptr);
    // An element with no class still takes its place as a parent under its own tag, so its
    // children are neither lost nor moved up.
    EXPECT_EQ(std::u16string(inside->parent->tag.getWCStr()), u"unknownThing");
    EXPECT_NE(root->find(u"after", u""), nullptr) << "the elements after it are read";
    front.reset();
    EXPECT_EQ(seen.deleted, 2) << "both are deleted with the tree";
}

// The test layout that the build puts beside the program, played in this process.
TEST_F(MainWindow, TestLayoutPanelsButtonsHotkeysAndTextBox)
{
    char self[PATH_MAX];
    // readlink() writes no terminating zero, so the string below is built from the returned
    // length. The layout is looked up beside the executable because the working folder may be
    // elsewhere.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const std::string path(self, static_cast<size_t>(n));
    const std::string layout = vtest::readFile(path.substr(0, path.find_last_of('/')) + "/test.xml");
    ASSERT_FALSE(layout.empty());
    open(layout);
    uiWidget& root = *front->rootWidget();
    // Captures afresh on each call, so polling sees new paint. Without a capture, or past its
    // edge, it returns 0xFFFFFFFF, which equals none of the colours compared below.
    auto colourAt = [&root](int x, int y) -> uint32_t {
        const auto p = platform::captureWindow(root.winId());
        return p && x < p->width && y < p->height ? p->at(x, y) : 0xFFFFFFFF;
    };
    EXPECT_TRUE(vtest::pumpScreenUntil([&] { return colourAt(5, 300) == 0x1E3250; }));

    auto* notices = dynamic_cast<uiTextBox*>(root.find(u"notices", u""));
    ASSERT_NE(notices, nullptr);
    uiObject* hurry = root.find(u"hurry_button", u"");
    ASSERT_NE(hurry, nullptr);
    // Clicks the middle of the button: edges at 100 and 300 would give x = 200. onScreen()
    // converts the point from the root's coordinates to the screen's.
    vtest::click(vtest::onScreen(root.winId(), (hurry->left + hurry->right) / 2, (hurry->top + hurry->bottom) / 2));
    ASSERT_TRUE(vtest::pumpScreenUntil([&] { return IsWindowVisible(notices->winId()) != FALSE; }));
    EXPECT_EQ(notices->count(), 1);
    EXPECT_EQ(std::u16string(notices->text(0).getWCStr()), u"HURRY UP!");
    // Samples just inside the lower left corner, 2 pixels in and 3 up, where the notice's
    // background should show.
    EXPECT_TRUE(vtest::pumpScreenUntil([&] { return colourAt(notices->left + 2, notices->bottom - 3) == 0xF0D040; }))
        << "the notice lies at the bottom of its box";

    front->setFocus();
    ASSERT_TRUE(vtest::pumpScreenUntil([&] { return front->hasFocus(); }));
    vtest::typeKey(VK_F5);
    EXPECT_TRUE(vtest::pumpScreenUntil([&] { return colourAt(5, 300) == 0x402A58; })) << "F5 shows the second panel";
    // The text box has to disappear along with the first panel and come back with it after Escape.
    EXPECT_TRUE(vtest::pumpScreenUntil([&] { return IsWindowVisible(notices->winId()) == FALSE; }));
    vtest::typeKey(VK_ESCAPE);
    EXPECT_TRUE(vtest::pumpScreenUntil([&] { return colourAt(5, 300) == 0x1E3250; })) << "Escape comes back";
    EXPECT_TRUE(vtest::pumpScreenUntil([&] { return IsWindowVisible(notices->winId()) != FALSE; }));
}
