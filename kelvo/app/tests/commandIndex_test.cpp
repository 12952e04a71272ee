// The offering of a command to the objects that name it: the same objects act on it in the same
// order as when every object is asked, also while handlers change the tree.

#include "kelvo/app/internal/commandIndex.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdName.h"
#include "kelvo/app/uiObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

// A name of the tests, made once for the process as names are.
const uiCmdName& testName(const char16_t* literal)
{
    static std::list<uiCmdName> made;
    return made.emplace_back(literal);
}

// A command an object takes: by name, or by name and the subject its first argument begins with.
struct takenRow {
    takenRow(const char16_t* n, const char16_t* s = nullptr) : name(n), subject(s) {}
    const char16_t* name;
    const char16_t* subject;
};

// An object that takes the commands it names (all of them without names) and records each one
// that reaches it; `passes` records the calls it only passes on, which the offering may spare it.
class Taker : public uiObject {
public:
    Taker(uiObject* parent, std::u16string name, std::vector<takenRow> takes, std::vector<std::u16string>* log,
          bool takesEvery = false)
        : uiObject(parent, u""), _name(std::move(name)), _rows(std::move(takes)), _log(log), _every(takesEvery)
    {
        std::vector<uiCmdTaken> rows;
        for (const takenRow& r : _rows)
            rows.emplace_back(testName(r.name), r.subject);
        _list = std::make_unique<uiCmdList>(std::move(rows));
    }

    bool command(uiCmd* cmd) override
    {
        if (handedOff(cmd))
            return true;
        if (takes(*cmd)) {
            _log->push_back(_name);
            if (onTaken)
                onTaken(*cmd);
            if (consumes)
                return true;
        } else {
            ++passes;
        }
        return uiObject::command(cmd);
    }

    const uiCmdList* commandsTaken() const override { return _every ? nullptr : ownNames<Taker>(*_list); }

    // The name matches, and the first argument begins with the subject (any case) when there is one.
    bool takes(const uiCmd& cmd) const
    {
        if (_every)
            return true;
        for (const takenRow& r : _rows) {
            if (!cmd.is(r.name))
                continue;
            if (!r.subject)
                return true;
            const vcore::str& first = cmd.arg(0);
            const uint32_t n = static_cast<uint32_t>(std::char_traits<char16_t>::length(r.subject));
            if (first.len() >= n && first.compareI(r.subject, n) == 0)
                return true;
        }
        return false;
    }

    std::function<void(uiCmd&)> onTaken;
    bool consumes = false;
    int passes = 0;

private:
    std::u16string _name;
    std::vector<takenRow> _rows;
    std::unique_ptr<uiCmdList> _list;
    std::vector<std::u16string>* _log;
    bool _every;
};

// A class of its own that overrides command() but names nothing: it is asked everything.
class LoudTaker : public Taker {
public:
    using Taker::Taker;
    bool command(uiCmd* cmd) override
    {
        ++heard;
        return Taker::command(cmd);
    }
    int heard = 0;
};

// root (any) > [p1 (none) > [t1 (x), p2 (none) > [t2 (x)]], t3 (y), e1 (any) > [t4 (x)]]
class TakerTree : public testing::Test {
public:
    void SetUp() override
    {
        root = std::make_unique<Taker>(nullptr, u"root", std::vector<takenRow>{}, &log, true);
        p1 = new Taker(root.get(), u"p1", {}, &log);
        t1 = new Taker(p1, u"t1", {u"x"}, &log);
        p2 = new Taker(p1, u"p2", {}, &log);
        t2 = new Taker(p2, u"t2", {u"x"}, &log);
        t3 = new Taker(root.get(), u"t3", {u"y"}, &log);
        e1 = new Taker(root.get(), u"e1", {}, &log, true);
        t4 = new Taker(e1, u"t4", {u"X"}, &log);
    }

    std::vector<std::u16string> offer(const char16_t* name)
    {
        log.clear();
        uiCmd cmd(name, nullptr);
        root->command(&cmd);
        return log;
    }

    std::vector<std::u16string> log;
    std::unique_ptr<Taker> root;
    Taker *p1, *t1, *p2, *t2, *t3, *e1, *t4;
};

using names = std::vector<std::u16string>;

} // namespace

TEST_F(TakerTree, OnlyTheObjectsThatTakeACommandAreAskedInDocumentOrder)
{
    EXPECT_EQ(offer(u"x"), (names{u"root", u"t1", u"t2", u"e1", u"t4"}));
    EXPECT_EQ(offer(u"Y"), (names{u"root", u"t3", u"e1"}));
    EXPECT_EQ(offer(u"z"), (names{u"root", u"e1"}));
    for (Taker* spared : {p1, p2, t3})
        EXPECT_EQ(spared->passes, 0) << "an object that takes no such command is not asked";
}

TEST_F(TakerTree, TheFirstObjectThatHandlesItEndsTheOffering)
{
    t2->consumes = true;
    log.clear();
    uiCmd cmd(u"x", nullptr);
    EXPECT_TRUE(root->command(&cmd));
    EXPECT_EQ(log, (names{u"root", u"t1", u"t2"}));
}

TEST_F(TakerTree, AnOfferingFromInsideTheTreeAsksOnlyItsOwnDescendants)
{
    log.clear();
    uiCmd cmd(u"x", nullptr);
    p1->command(&cmd);
    EXPECT_EQ(log, (names{u"t1", u"t2"}));
}

TEST_F(TakerTree, ChangesToTheTreeDuringAnOfferingAreFollowedAsTheyHappen)
{
    struct {
        const char* name;
        std::function<void(TakerTree&)> change; // run by t1 when it takes "x"
        names asked;
    } const rows[] = {
        {"a taker added at the end is asked",
         [](TakerTree& t) { new Taker(t.root.get(), u"t5", {u"x"}, &t.log); },
         {u"root", u"t1", u"t2", u"e1", u"t4", u"t5"}},
        {"a taker removed before its turn is not",
         [](TakerTree& t) {
             delete t.t4;
             t.t4 = nullptr;
         },
         {u"root", u"t1", u"t2", u"e1"}},
        {"a taker added below the one that runs is asked next",
         [](TakerTree& t) { new Taker(t.t1, u"t6", {u"x"}, &t.log); },
         {u"root", u"t1", u"t6", u"t2", u"e1", u"t4"}},
        {"the rest of the children are asked as they now stand",
         [](TakerTree& t) {
             // p1 goes last among the root's children: it is asked again after e1.
             t.p1->setAttr(u"name", u"p1");
             uiCmd raise(u"raise", u"p1");
             t.p1->command(&raise);
         },
         {u"root", u"t1", u"t2", u"e1", u"t4", u"t1", u"t2"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        offer(u"x"); // the index is made for the tree as it was
        t1->onTaken = [&](uiCmd&) {
            t1->onTaken = nullptr;
            r.change(*this);
        };
        EXPECT_EQ(offer(u"x"), r.asked);
    }
}

TEST_F(TakerTree, ASubclassThatOverridesCommandIsAskedEverything)
{
    auto* loud = new LoudTaker(p2, u"loud", {u"x"}, &log);
    offer(u"y");
    EXPECT_EQ(loud->heard, 1) << "what its base names does not bind it";
}

TEST_F(TakerTree, CommandsEveryObjectTakesReachObjectsThatNameNothing)
{
    // t2 and a new member of its group, below two objects that take nothing.
    auto* member = new Taker(p2, u"m", {}, &log);
    t2->setAttr(u"group", u"g");
    member->setAttr(u"group", u"g");
    member->setAttr(u"name", u"m");
    uiCmd showGroup(u"showgroup", u"g", u"m");
    root->command(&showGroup);
    EXPECT_EQ(std::u16string(member->attrText(u"show")), u"1");
    EXPECT_EQ(std::u16string(t2->attrText(u"show")), u"0");
}

TEST_F(TakerTree, ACommandUsedAgainUnderAnotherNameReachesTheTakersOfThatName)
{
    uiCmd cmd(u"x", nullptr);
    root->command(&cmd);
    cmd.reset(u"y");
    log.clear();
    root->command(&cmd);
    EXPECT_EQ(log, (names{u"root", u"t3", u"e1"}));
}

namespace {

// root > [a (m "XR"), b (m), p > [c (m "X"), d (m "XS")], e (n "XR")]
class SubjectTree : public testing::Test {
public:
    void SetUp() override
    {
        root = std::make_unique<Taker>(nullptr, u"root", std::vector<takenRow>{}, &log);
        new Taker(root.get(), u"a", {{u"m", u"XR"}}, &log);
        new Taker(root.get(), u"b", {u"m"}, &log);
        auto* p = new Taker(root.get(), u"p", {}, &log);
        new Taker(p, u"c", {{u"m", u"X"}}, &log);
        new Taker(p, u"d", {{u"m", u"XS"}}, &log);
        new Taker(root.get(), u"e", {{u"n", u"XR"}}, &log);
    }

    std::vector<std::u16string> offer(uiCmd& cmd)
    {
        log.clear();
        root->command(&cmd);
        return log;
    }

    std::vector<std::u16string> log;
    std::unique_ptr<Taker> root;
};

uiCmd command(const char16_t* name, std::initializer_list<const char16_t*> args)
{
    uiCmd cmd{vcore::str(name)};
    for (const char16_t* a : args)
        cmd.addArg(a);
    return cmd;
}

// Turns the index off for one scope.
struct plainOffering {
    plainOffering() { kelvo::app::commandIndex::use(false); }
    ~plainOffering() { kelvo::app::commandIndex::use(true); }
};

} // namespace

TEST_F(SubjectTree, ACommandReachesTheObjectsOfTheSubjectItsFirstArgumentBeginsWith)
{
    struct {
        const char* name;
        const char16_t* first; // null: no argument
        names asked;
    } const rows[] = {
        {"one subject and its prefix", u"XR", {u"a", u"b", u"c"}},
        {"an argument longer than the subject", u"XS25", {u"b", u"c", u"d"}},
        {"any case", u"xr", {u"a", u"b", u"c"}},
        {"no subject of it", u"PC", {u"b"}},
        {"an empty argument", u"", {u"b"}},
        {"no argument", nullptr, {u"b"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        uiCmd cmd = r.first ? command(u"m", {r.first, u"1"}) : command(u"m", {});
        EXPECT_EQ(offer(cmd), r.asked);
    }
}

TEST_F(SubjectTree, TheIndexAsksTheObjectsThePlainOfferingFindsActing)
{
    const char16_t* const firsts[] = {u"XR", u"XS", u"X", u"x", u"XI", u"PC", u""};
    for (const char16_t* name : {u"m", u"n", u"o"}) {
        for (const char16_t* first : firsts) {
            SCOPED_TRACE(std::string(vcore::str(name).getStr()) + " " + vcore::str(first).getStr());
            uiCmd indexed = command(name, {first});
            const names viaIndex = offer(indexed);
            plainOffering plain;
            uiCmd asked = command(name, {first});
            EXPECT_EQ(offer(asked), viaIndex);
        }
    }
}

TEST_F(TakerTree, TheIndexAsksTheObjectsThePlainOfferingFindsActing)
{
    for (const char16_t* name : {u"x", u"X", u"y", u"z", u"raise"}) {
        SCOPED_TRACE(vcore::str(name).getStr());
        const names viaIndex = offer(name);
        const int spared = p1->passes;
        plainOffering plain;
        EXPECT_EQ(offer(name), viaIndex);
        EXPECT_GT(p1->passes, spared) << "without the index every object is asked";
    }
}
