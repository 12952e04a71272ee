// Every command of a shipped layout, offered through the command index and to every object in
// turn: two stations of the layout side by side in one process, step for step, one offering
// through the index and one asking every object, must show the same screen and the same tree after
// every command, print the same and write the same files. An object whose handler acts on a
// command its class does not name (uiObject::commandsTaken), or on a subject it does not name, is
// never asked that command through the index, and the stations part.
//
// The commands: each one the layout's buttons and hotkeys give; each command name any class names,
// with no argument and with each subject named for it (for "info" and "keydown" also the types and
// keys the layout's objects compare with), given to the root as a button gives it and offered to
// the objects below the root as the controller offers; the judging lines of every code from each
// kind of sender; and "close" at the end. The stations have no peers: their links open no port and
// their replay host is the tests' stand-in host. The wall clock stands still, the replay clock moves
// on by the same time in every step of either station, and the controller's timers are stopped, so
// that both stations see the same times.

#include "framework/core/alist.h"
#include "framework/core/str.h"
#include "kelvo/app/KelvoStartup.h"
#include "kelvo/app/ZAVFront.h"
#include "kelvo/app/internal/commandIndex.h"
#include "kelvo/app/kelvoClasses.h"
#include "kelvo/app/tests/treeDump.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdName.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiMainThread.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/app/uiOutputBatch.h"
#include "kelvo/app/uiWidget.h"
#include "kelvo/replay/OxbelCore2.h"
#include "kelvo/replay/tests/fakeReplayClock.h"
#include "kelvo/scoring/tests/warningAnswers.h"
#include "platform/user/capture.h"
#include "platform/user/messages.h"
#include "tests/support/fakeSystemClock.h"
#include "tests/support/loopbackLayout.h"
#include "tests/support/programFolder.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 2021-11-18 16:54:40 UTC, in ticks of 100 ns since 1601-01-01.
constexpr ULONGLONG kWallClock = 132817016800000000ull;

std::string narrow(const std::u16string& text)
{
    std::string out;
    for (const char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The shipped layout with no peer: its links open no port and ask no broker.
std::string withoutPeers(const std::string& name)
{
    std::string text = vtest::loopbackLayout(name);
    for (const char* gone : {" ip=\"\" port=\"1008\"", " ip=\"\" port=\"1009\"", " q7=\"\""})
        replaceAll(text, gone, "");
    return text;
}

// What a station printed, without the lines that name its windows and the one its host's
// connection prints when it comes, which differ from station to station.
std::string comparable(const std::string& printed)
{
    std::string out;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        bool own = false;
        for (const char* start : {"focusInEvent", "focusOutEvent", "uiWidget: ", "connected to videoreplay"})
            own = own || line.rfind(start, 0) == 0;
        if (!own)
            out += line + "\n";
    }
    return out;
}

// The tree without its window handles, which differ from station to station.
std::string comparableTree(const xmlNode* root)
{
    std::string tree = vtest::dumpTree(root);
    for (const std::string key : {"hwnd=\"", "parentHWND=\""}) {
        for (size_t at = tree.find(key); at != std::string::npos; at = tree.find(key, at + 1)) {
            const size_t end = tree.find('"', at + key.size());
            if (end != std::string::npos)
                tree.replace(at + key.size(), end - at - key.size(), "#");
        }
    }
    return tree;
}

// Where two texts part, with a little of each around it.
std::string whereTheyPart(const std::string& a, const std::string& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const size_t from = i > 80 ? i - 80 : 0;
    return "\n  through the index: ..." + a.substr(from, 240) + "\n  asking every object: ..." + b.substr(from, 240);
}

// Runs what is queued for the test's thread; the quit message that "close" posts is dropped.
void pump()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT)
            continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

std::string currentDirectory()
{
    char* here = ::get_current_dir_name();
    std::string out = here ? here : ".";
    std::free(here);
    return out;
}

// One station: a directory of its own under the test's, holding its layout, its stand-in host and
// the files it writes; while it runs, it is the working directory and standard output goes to
// "stdout.txt" there.
class station {
public:
    station(const std::string& name, const std::string& layout) : _dir(currentDirectory() + "/" + name)
    {
        ::mkdir(_dir.c_str(), 0755);
        std::ofstream(_dir + "/layout.xml", std::ios::binary) << layout;
        // The replay host its replay object starts from the working directory.
        if (::symlink((vtest::programFolder() + "/vtesthost").c_str(), (_dir + "/Pellam").c_str()) != 0)
            ADD_FAILURE() << "no stand-in host in " << _dir;
        _out = ::open((_dir + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        enter();
        _front = std::make_unique<ZAVFront>(u"layout.xml");
        leave();
    }

    ~station()
    {
        enter();
        // The stand-in hosts run until they are ended, also when the test ends early; what their
        // links report of the end is run before the tree goes.
        // A link still up when the tree goes would report its end into objects that are gone: the
        // wait is generous, for a loaded machine.
        for (uiObject* o : objectsOf(u"OxbelCore2")) {
            VideoReplayManager& host = static_cast<OxbelCore2*>(o)->manager();
            host.stopProcess();
            const bool ended = vtest::waitFor(
                [&] {
                    pump();
                    return !host.hostConnected();
                },
                std::chrono::seconds(120));
            if (!ended)
                ADD_FAILURE() << "a stand-in host's link outlived its process";
        }
        pump();
        _front.reset();
        pump();
        leave();
        ::close(_out);
    }

    station(const station&) = delete;
    station& operator=(const station&) = delete;

    void enter()
    {
        std::fflush(stdout);
        _saved = ::dup(1);
        ::dup2(_out, 1);
        _previous = currentDirectory();
        if (::chdir(_dir.c_str()) != 0)
            ADD_FAILURE() << "cannot enter " << _dir;
    }

    void leave()
    {
        uiOutputBatch::flushNow();
        std::fflush(stdout);
        ::dup2(_saved, 1);
        ::close(_saved);
        if (::chdir(_previous.c_str()) != 0)
            ADD_FAILURE() << "cannot leave " << _dir;
    }

    uiObject* root() const { return _front->rootObject(); }
    // The layout's window, without the main window's frame, which shows whether it is active.
    HWND window() const { return _front->rootWidget() ? _front->rootWidget()->winId() : nullptr; }
    const std::string& dir() const { return _dir; }

    std::vector<uiObject*> objectsOf(const char16_t* className) const
    {
        std::vector<uiObject*> out;
        if (!root())
            return out;
        vcore::alist<uiObject> found(16, false);
        root()->findAll(found, u"", className);
        for (uint32_t i = 0; i < found.count(); ++i)
            out.push_back(found[i]);
        return out;
    }

    // What it printed since the last call, as the stations compare it.
    std::string printedSince()
    {
        std::ifstream in(_dir + "/stdout.txt", std::ios::binary);
        in.seekg(static_cast<std::streamoff>(_printed));
        std::ostringstream fresh;
        fresh << in.rdbuf();
        _printed += fresh.str().size();
        return comparable(fresh.str());
    }

    // Its files, folders included, by their path below its directory.
    std::set<std::string> files() const
    {
        std::set<std::string> out;
        filesBelow("", out);
        return out;
    }

private:
    void filesBelow(const std::string& folder, std::set<std::string>& out) const
    {
        DIR* d = ::opendir((_dir + "/" + folder).c_str());
        for (dirent* e = d ? ::readdir(d) : nullptr; e; e = ::readdir(d)) {
            const std::string name = folder + e->d_name;
            // Its own output, its layout, its host and what the host notes (with its process id).
            if (std::string(e->d_name) == "." || std::string(e->d_name) == ".." || name == "stdout.txt" ||
                name == "layout.xml" || name == "Pellam" || name == "host.txt")
                continue;
            struct stat s {};
            if (::lstat((_dir + "/" + name).c_str(), &s) != 0)
                continue;
            if (S_ISDIR(s.st_mode)) {
                out.insert(name + "/");
                filesBelow(name + "/", out);
            }
            else if (S_ISREG(s.st_mode))
                out.insert(name);
        }
        if (d)
            ::closedir(d);
    }

    std::string _dir;
    std::string _previous;
    int _out = -1;
    int _saved = -1;
    size_t _printed = 0;
    std::unique_ptr<ZAVFront> _front;
};

// What a step left: the tree, what was printed, and the screen when it was read back.
struct outcome {
    std::string tree;
    std::string printed;
    std::string commandLog;
    std::vector<uint32_t> picture;
};

// The controllers' command log is one for the process: the one opened last, in the second
// station's directory, takes the lines of both. Each station's step adds its own lines to it.
class sharedLog {
public:
    explicit sharedLog(std::string path) : _path(std::move(path)), _read(readFile(_path).size()) {}

    std::string added()
    {
        const std::string all = readFile(_path);
        const std::string fresh = all.substr(std::min(_read, all.size()));
        _read = all.size();
        return fresh;
    }

private:
    std::string _path;
    size_t _read;
};

struct step {
    std::string name;
    std::function<void(station&)> run;
};

uiCmd commandOf(const std::u16string& name, const std::vector<std::u16string>& args)
{
    uiCmd cmd{vcore::str(name.c_str())};
    for (const std::u16string& a : args)
        cmd.addArg(a.c_str());
    return cmd;
}

// Given to the root, as a button gives its command.
step given(const std::u16string& name, const std::vector<std::u16string>& args)
{
    std::string shown = "given " + narrow(name);
    for (const std::u16string& a : args)
        shown += " " + narrow(a);
    return {shown, [name, args](station& s) {
                uiCmd cmd = commandOf(name, args);
                s.root()->command(&cmd);
            }};
}

// Offered to the objects below the root, as the controller offers its fan-out.
step offered(const std::u16string& name, const std::vector<std::u16string>& args)
{
    std::string shown = "offered " + narrow(name);
    for (const std::u16string& a : args)
        shown += " " + narrow(a);
    return {shown, [name, args](station& s) {
                uiCmd cmd = commandOf(name, args);
                s.root()->uiObject::command(&cmd);
            }};
}

// A judging line from a link, as the main window runs it.
step received(const std::u16string& sender, const std::u16string& index, const std::u16string& line)
{
    return {"received from " + narrow(sender) + ": " + narrow(line), [sender, index, line](station& s) {
                auto* cmd = new uiCmd(u"zav_message_raw", sender.c_str(), index.c_str(), line.c_str());
                uiRunPosted(s.root(), uiPostedCommand, reinterpret_cast<WPARAM>(s.root()),
                            reinterpret_cast<LPARAM>(cmd));
            }};
}

// A line of every code the stations know, with fields as the senders write them.
const char16_t* const kLines[] = {
    u"NTTest Event",
    u"CSMSLadies",
    u"TSShort Program",
    u"P01Ann Example                  GER",
    u"P02Bea Example                  AUT",
    u"PC01",
    u"J03Judge Three",
    u"E013Lz+3T",
    u"E022A<",
    u"I01!",
    u"R011",
    u"G03012",
    u"G0301 2",
    u"D01N",
    u"M0301 1.50",
    u"M0301 2.75",
    u"F051",
    u"FE03",
    u"F201",
    u"F200",
    u"K10-1",
    u"KJ031005",
    u"KM0310-1",
    u"L031",
    u"*",
    u"*03help",
    u"HO",
    u"HJ",
    u"QX",
    u"QR10",
    u"UWRFS1SL2SL3SL4SL5",
    u"XR",
    u"XN25",
    u"XI01100",
    u"XO01250",
    u"XD01050",
    u"XZ",
    u"XT2021-11-18T16:54:43.500+00:00",
    u"XS",
    u"YA",
    u"YN",
    u"YH",
    u"YMJudges panel is locked.",
    u"YMJudges panel is unlocked.",
    u"YQ",
    u"YJ03",
    u"YR",
    u"ZR",
    u"ZT1:30",
    u"s1",
    u"s0",
    u"V1",
    u"O01C123",
    u"e01x",
    u"B01",
    u"PC02",
};

// Commands the steps leave out: the links' connection dialog waits for an official (no test
// answers it), and "close" ends the script.
bool leftOut(const std::u16string& name)
{
    const vcore::str n(name.c_str());
    return n.compareI(u"zav_connect_dialog") == 0 || n.compareI(u"close") == 0 || n.compareI(u"anim") == 0;
}

// Every value of an attribute in the tree, plain nodes included.
void valuesOf(const xmlNode* node, const char16_t* attribute, std::set<std::u16string>& out)
{
    if (const char16_t* v = node->attrText(attribute))
        out.insert(v);
    for (uint32_t i = 0; i < node->children.count(); ++i)
        if (node->children[i])
            valuesOf(node->children[i], attribute, out);
}

// The subjects each class of the tree names, by name number.
void subjectsOf(uiObject* object, std::map<uint32_t, std::set<std::u16string>>& out)
{
    if (const uiCmdList* taken = object->commandsTaken())
        for (const uiCmdTaken& row : taken->rows())
            if (row.subject)
                out[row.name->id()].insert(row.subject);
    for (uint32_t i = 0; i < object->children.count(); ++i)
        if (uiObject* child = object->children[i] ? object->children[i]->asObject() : nullptr)
            subjectsOf(child, out);
}

std::vector<step> stepsFor(station& s)
{
    std::vector<step> steps;
    // The second's tick first: once a review started, its clock would tell the stations' times apart.
    steps.push_back(given(u"anim", {}));
    steps.push_back(offered(u"anim", {}));

    std::set<std::u16string> layoutCommands;
    valuesOf(s.root(), u"cmd", layoutCommands);
    for (const std::u16string& text : layoutCommands) {
        const uiCmd cmd{vcore::str(text.c_str())};
        if (leftOut(cmd.getWCStr()))
            continue;
        steps.push_back({"button " + narrow(text), [text](station& at) {
                             uiCmd c{vcore::str(text.c_str())};
                             at.root()->command(&c);
                         }});
    }

    std::map<uint32_t, std::set<std::u16string>> subjects;
    subjectsOf(s.root(), subjects);
    valuesOf(s.root(), u"type", subjects[uiCmds::info.id()]);
    valuesOf(s.root(), u"key", subjects[uiCmds::keydown.id()]);
    subjects[uiCmds::keydown.id()].insert({u"F7", u"F8"});
    const std::vector<std::u16string> rest = {u"1", u"2.50", u"referee"};
    for (uint32_t id = 1; id <= uiCmdName::made(); ++id) {
        const std::u16string name = uiCmdName::textOf(id);
        if (leftOut(name))
            continue;
        steps.push_back(given(name, {}));
        steps.push_back(offered(name, {}));
        for (const std::u16string& first : subjects[id]) {
            std::vector<std::u16string> args{first};
            args.insert(args.end(), rest.begin(), rest.end());
            steps.push_back(given(name, args));
            steps.push_back(offered(name, args));
        }
    }

    for (const auto& [sender, index] : std::vector<std::pair<std::u16string, std::u16string>>{
             {u"calc", u"0"}, {u"expert", u"0"}, {u"judge", u"3"}, {u"cutter", u"0"}})
        for (const char16_t* line : kLines)
            steps.push_back(received(sender, index, line));

    steps.push_back(given(u"close", {}));
    return steps;
}

constexpr uint64_t kStepMilliseconds = 11000;

// Reading the screen back costs more than the rest of a step: it is read every few steps, and a
// screen that parted stays parted until a later command draws it again.
constexpr size_t kStepsPerPicture = 8;

outcome runStep(station& s, bool throughIndex, const step& st, vtest::FakeSystemClock& wall,
                vtest::FakeReplayClock& replay, sharedLog& log, bool picture)
{
    // A clock the other station set is not this one's.
    wall.setNow(kWallClock);
    // Every step of a station lasts as long on the replay clock: long enough that what a
    // recording's content keeps is written when it ends.
    replay.advance(kStepMilliseconds);
    kelvo::app::commandIndex::use(throughIndex);
    s.enter();
    st.run(s);
    pump();
    s.leave();
    kelvo::app::commandIndex::use(true);
    outcome o;
    o.tree = comparableTree(s.root());
    o.printed = s.printedSince();
    o.commandLog = log.added();
    if (picture)
        if (std::optional<platform::Pixels> p = platform::captureWindow(s.window()))
            o.picture = std::move(p->data);
    return o;
}

struct Shipped {
    const char* name;
    const char* file;
};

void PrintTo(const Shipped& s, std::ostream* out)
{
    *out << s.file;
}

const Shipped kShipped[] = {
    {"Judge", "ZAVJudgeGUI.xml"},       {"JudgeFiveComponents", "ZAVJudgeGUI_5.xml"},
    {"JudgeDistant", "ZAVJudgeGUI_dist.xml"}, {"Expert", "ZAVExpertGUI.xml"},
    {"Test", "test.xml"},
};

class ShippedLayoutCommands : public testing::TestWithParam<Shipped> {
protected:
    static void SetUpTestSuite() { kelvoUseClassTable(); }

    KelvoStartup startup;
};

} // namespace

TEST_P(ShippedLayoutCommands, TheIndexAsksEveryObjectThatActsOnEveryCommand)
{
    vtest::FakeSystemClock wall(kWallClock);
    vtest::FakeReplayClock replay;
    vtest::WarningAnswers questions;

    const std::string layout = withoutPeers(GetParam().file);
    ASSERT_FALSE(layout.empty()) << GetParam().file << " is not beside the test";
    station indexed("indexed", layout);
    station plain("plain", layout);
    ASSERT_TRUE(indexed.root() && plain.root());

    // A host of an earlier run has had its time: the replay objects start their hosts, from the
    // working directory of the moment.
    ASSERT_EQ(::symlink((vtest::programFolder() + "/vtesthost").c_str(), "Pellam"), 0);
    replay.advance(1000);
    ASSERT_TRUE(vtest::waitFor(
        [&] {
            pump();
            for (station* s : {&indexed, &plain})
                for (uiObject* o : s->objectsOf(u"OxbelCore2"))
                    if (!static_cast<OxbelCore2*>(o)->manager().hostConnected())
                        return false;
            return true;
        },
        vtest::kDefaultDeadline))
        << "the stand-in hosts did not connect; the first station printed:\n"
        << readFile(indexed.dir() + "/stdout.txt") << "\nits host noted:\n"
        << readFile(indexed.dir() + "/host.txt");
    for (station* s : {&indexed, &plain}) {
        if (auto* w = dynamic_cast<uiWidget*>(s->root()))
            w->killTimers();
        s->printedSince();
    }

    const std::vector<step> steps = stepsFor(indexed);
    sharedLog commandLog(plain.dir() + "/Kelvo.logx");
    for (size_t i = 0; i < steps.size(); ++i) {
        const step& st = steps[i];
        SCOPED_TRACE(st.name);
        const bool picture = i % kStepsPerPicture == kStepsPerPicture - 1 || i + 1 == steps.size();
        questions.asked.clear();
        const outcome a = runStep(indexed, true, st, wall, replay, commandLog, picture);
        const std::vector<std::u16string> askedThroughIndex = std::move(questions.asked);
        questions.asked.clear();
        const outcome b = runStep(plain, false, st, wall, replay, commandLog, picture);
        ASSERT_TRUE(askedThroughIndex == questions.asked) << "the warning asks otherwise";
        ASSERT_TRUE(a.tree == b.tree) << "the trees differ:" << whereTheyPart(a.tree, b.tree);
        ASSERT_TRUE(a.printed == b.printed) << "the output differs:" << whereTheyPart(a.printed, b.printed);
        ASSERT_TRUE(a.commandLog == b.commandLog)
            << "the command log differs:" << whereTheyPart(a.commandLog, b.commandLog);
        ASSERT_TRUE(a.picture == b.picture)
            << "the screens differ since " << steps[i + 1 >= kStepsPerPicture ? i + 1 - kStepsPerPicture : 0].name;
    }

    // What the stations wrote, but for the command log they share.
    std::set<std::string> names = indexed.files();
    const std::set<std::string> plainFiles = plain.files();
    names.insert(plainFiles.begin(), plainFiles.end());
    names.erase("Kelvo.logx");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string a = readFile(indexed.dir() + "/" + name);
        const std::string b = readFile(plain.dir() + "/" + name);
        EXPECT_TRUE(a == b) << whereTheyPart(a, b);
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedLayouts, ShippedLayoutCommands, testing::ValuesIn(kShipped),
                         [](const testing::TestParamInfo<Shipped>& info) { return std::string(info.param.name); });
