/*
 * Checks directory listings and directory watching against real files. The listing tests build a
 * small tree, set path, filter and flags on a dir, call scan() and compare the names it then
 * holds, as a multiset where order is irrelevant and as a vector where sorting is the point. The
 * watch tests connect a counter to the "notify" signal, change a file and poll until the count
 * rises. Flags and path take effect at the next scan(), so each change of them is followed by one,
 * or by sort() where only the order changes.
 */
#include "framework/extras/dir.h"

#include "framework/core/file.h"
#include "platform/sys/files.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

using vwin::dir;
using vtest::writeFile;

namespace {

// Each UTF-16 unit is cut down to one byte, so this suits ASCII names only; a null pointer gives
// an empty string.
std::string narrow(const char16_t* s)
{
    std::string out;
    for (; s && *s; ++s)
        out += static_cast<char>(*s);
    return out;
}

// Keeps the order of the listing, which the sorting tests compare.
std::vector<std::string> namesOf(const dir& d)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < d.count(); ++i)
        names.push_back(narrow(d.object(i)->getWCStr()));
    return names;
}

// Drops the order but keeps repeats, so a ".." listed once per directory still has to appear the
// right number of times.
std::multiset<std::string> setOf(const dir& d)
{
    const std::vector<std::string> names = namesOf(d);
    return std::multiset<std::string>(names.begin(), names.end());
}

// A directory of logs and recordings as a station leaves them, one subdirectory deep.
void makeLogs()
{
    vcore::file::mkdir(u"logs/sub/deeper");
    for (const char* name : {"a.log", "b.LOG", "c.mdmp", "d.mpeg", "e.dv", "f.txt", ".hidden.log", "sub/g.log",
                             "sub/a.log", "sub/deeper/h.dv"})
        writeFile(std::string("logs/") + name, "x");
}

} // namespace

TEST(Dir, StartsAtTheCurrentDirectoryWithEveryEntry)
{
    // No scan() has run yet, so the path and filter are set while the count is still 0.
    dir d;
    EXPECT_TRUE(d.path.equal(vcore::file::currentDir()));
    EXPECT_TRUE(d.filter.equal(u"*.*"));
    EXPECT_EQ(d.listFlags, 775u);
    EXPECT_EQ(d.sortFlags, 0u);
    EXPECT_EQ(d.count(), 0u);
    EXPECT_EQ(d.watchedPath().len(), 0u);
}

TEST(Dir, FilterAndListFlagsChooseTheEntries)
{
    makeLogs();
    // Only the row with skipReadonly depends on this attribute: "*.txt;*.dv" matches f.txt and
    // e.dv there, and f.txt drops out.
    vcore::file::setAttribute(u"logs/f.txt", FILE_ATTRIBUTE_READONLY);
    struct Row {
        const char* name;
        const char16_t* filter;
        uint32_t flags;
        std::multiset<std::string> expected;
    } rows[] = {
        {"OnlyTheDirectoryItself", u"*.log;*.mdmp;*.mpeg;*.dv", 775,
         {"a.log", "b.LOG", "c.mdmp", "d.mpeg", "e.dv", ".hidden.log"}},
        {"SameWildcardInBothCasesListsOnce", u"*.log;*.LOG", 775, {"a.log", "b.LOG", ".hidden.log"}},
        {"DotEntriesMatchEverything", u"*.*", 775,
         {".", "..", "sub", "a.log", "b.LOG", "c.mdmp", "d.mpeg", "e.dv", "f.txt", ".hidden.log"}},
        {"HiddenLeftOut", u"*.log", 775 & ~dir::listHidden, {"a.log", "b.LOG"}},
        {"FilesOnlyWithoutDotEntries", u"*", dir::listFiles | dir::listHidden,
         {"a.log", "b.LOG", "c.mdmp", "d.mpeg", "e.dv", "f.txt", ".hidden.log"}},
        {"DirectoriesOnly", u"*", dir::listDirs | dir::listSystem, {".", "..", "sub"}},
        {"ReadOnlyLeftOut", u"*.txt;*.dv", 775 | dir::skipReadonly, {"e.dv"}},
        {"NoMatch", u"*.none", 775, {}},
    };
    // A new dir for each row keeps the filter and flags of one row from reaching the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dir d;
        d.path = u"logs";
        d.filter = row.filter;
        d.listFlags = row.flags;
        d.scan();
        EXPECT_EQ(setOf(d), row.expected);
    }
}

TEST(Dir, RecursionReachesTheDirectoriesItSees)
{
    makeLogs();
    dir d;
    d.path = u"logs";
    d.filter = u"*.log;*.dv";
    // Recursion enters only directories that were themselves matched. "sub" fits neither "*.log"
    // nor "*.dv", so g.log and h.dv stay unseen until dirsAfter is added.
    d.listFlags = dir::listFiles | dir::recurse;
    d.scan();
    EXPECT_EQ(setOf(d), (std::multiset<std::string>{"a.log", "b.LOG", "e.dv"}))
        << "no directory matches the wildcards, so none is entered";

    // The pass over every subdirectory lists them (".." too) and enters them.
    d.listFlags = dir::listFiles | dir::recurse | dir::dirsAfter;
    d.scan();
    // ".." appears three times, once each for logs, sub and deeper. sub/a.log is absent although
    // it matches, since a.log was already listed from logs.
    EXPECT_EQ(setOf(d), (std::multiset<std::string>{"a.log", "b.LOG", "e.dv", "..", "sub", "g.log", "..", "deeper",
                                                     "h.dv", ".."}));
    // The file is g.log, so the upper-case query shows that find() ignores case. The result is -1
    // for a miss, hence the assertion before it is cast to an unsigned index.
    const int g = d.find(u"G.LOG");
    ASSERT_GE(g, 0);
    EXPECT_EQ(narrow(d.object(static_cast<uint32_t>(g))->fullPath), "logs/sub/g.log");
    EXPECT_EQ(narrow(d.object(static_cast<uint32_t>(d.find(u"a.log")))->fullPath), "logs/a.log")
        << "sub/a.log comes later and is not listed again";
    EXPECT_EQ(d.find(u"missing"), -1);
    EXPECT_EQ(d.find(nullptr), -1);
}

TEST(Dir, ListedDirectoriesAreScannedToo)
{
    makeLogs();
    dir d;
    // The trailing slash must not change the result.
    d.path = u"logs/";
    // Here "*" matches the directories as well, so recursion gets through sub and deeper to h.dv
    // without dirsAfter.
    d.filter = u"*";
    d.listFlags = dir::listDirs | dir::listFiles | dir::recurse;
    d.scan();
    const std::multiset<std::string> names = setOf(d);
    EXPECT_EQ(names.count("sub"), 1u);
    EXPECT_EQ(names.count("deeper"), 1u);
    EXPECT_EQ(names.count("h.dv"), 1u);
    EXPECT_EQ(names.count("."), 0u) << "without the system flag";
}

TEST(Dir, SubdirectoriesAfterTheWildcards)
{
    makeLogs();
    dir d;
    d.path = u"logs";
    d.filter = u"*.dv";
    d.listFlags = dir::listDirs | dir::listFiles | dir::dirsAfter;
    d.scan();
    // The second pass lists every directory but ".", ".." included, and no file.
    EXPECT_EQ(namesOf(d).front(), "e.dv");
    EXPECT_EQ(setOf(d), (std::multiset<std::string>{"e.dv", "sub", ".."}));

    d.listFlags |= dir::recurse;
    d.scan();
    // Traced by directory: logs gives e.dv, sub and "..", sub gives deeper and "..", and deeper
    // gives h.dv and "..".
    EXPECT_EQ(setOf(d), (std::multiset<std::string>{"e.dv", "sub", "..", "h.dv", "deeper", "..", ".."}));
}

TEST(Dir, SortsByEveryKeyAsked)
{
    vcore::file::mkdir(u"sorted");
    writeFile("sorted/apple", "12345");
    writeFile("sorted/Banana", "1");
    writeFile("sorted/cherry", "123");
    {
        // 2^32 + 1 bytes, sparse: the halves of the size must both count.
        vcore::file big(u"sorted/huge", vcore::file::createAlways);
        // The size splits into a high half of 1 and a low half of 1. A comparison of the low
        // halves alone would tie this file with the one-byte Banana.
        ASSERT_TRUE(big.open(nullptr));
        ASSERT_TRUE(big.seek((1ull << 32) + 1));
        ASSERT_TRUE(big.truncate());
    }
    // Days apart in 2024, in the file system's 100 ns steps since 1601.
    const FILETIME times[] = {{0, 0x01DA0030}, {0, 0x01DA0010}, {0, 0x01DA0020}, {0, 0x01DA0040}};
    const char16_t* names[] = {u"sorted/apple", u"sorted/Banana", u"sorted/cherry", u"sorted/huge"};
    for (int i = 0; i < 4; ++i) {
        // Share mode 0 needs the file to itself; the block that held big has ended by now.
        HANDLE h = CreateFileW(names[i], GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        SetFileTime(h, nullptr, nullptr, &times[i]);
        CloseHandle(h);
    }
    struct Row {
        const char* name;
        uint32_t flags;
        std::vector<std::string> expected;
    } rows[] = {
        {"NameOrdinal", dir::byName, {"Banana", "apple", "cherry", "huge"}},
        {"NameIgnoringCase", dir::byName | dir::ignoreCase, {"apple", "Banana", "cherry", "huge"}},
        {"NameZToA", dir::byName | dir::reverse, {"huge", "cherry", "apple", "Banana"}},
        {"Size", dir::bySize, {"Banana", "cherry", "apple", "huge"}},
        {"SizeDescending", dir::bySize | dir::reverse, {"huge", "apple", "cherry", "Banana"}},
        {"Time", dir::byTime, {"Banana", "cherry", "apple", "huge"}},
        {"TimeDescending", dir::byTime | dir::reverse, {"huge", "apple", "cherry", "Banana"}},
    };
    // Ordinal order compares character values, so "Banana" (0x42) precedes "apple" (0x61) until
    // ignoreCase is added.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dir d;
        d.path = u"sorted";
        d.listFlags = dir::listFiles;
        d.sortFlags = row.flags;
        d.scan();
        EXPECT_EQ(namesOf(d), row.expected);
    }
}

TEST(Dir, AttributesSortHighestFirstUnlessReversed)
{
    vcore::file::mkdir(u"mixed/folder");
    writeFile("mixed/plain", "x");
    writeFile("mixed/locked", "x");
    vcore::file::setAttribute(u"mixed/locked", FILE_ATTRIBUTE_READONLY);
    dir d;
    d.path = u"mixed";
    d.filter = u"*";
    d.listFlags = dir::listFiles | dir::listDirs;
    d.sortFlags = dir::byAttributes;
    d.scan();
    // Normal 0x80, directory 0x10, read-only 0x01.
    EXPECT_EQ(namesOf(d), (std::vector<std::string>{"plain", "folder", "locked"}));
    d.sortFlags = dir::byAttributes | dir::reverse;
    // sort() alone reorders the entries already listed and picks up the new flags; no second scan
    // is needed.
    d.sort();
    EXPECT_EQ(namesOf(d), (std::vector<std::string>{"locked", "folder", "plain"}));
}

namespace {

// Counts notifications that arrive on the watching thread while the test's thread polls, hence the
// atomic.
struct NotifyCounter {
    void onNotify() { ++count; }
    std::atomic<int> count{0};
};

} // namespace

TEST(Dir, WatchSignalsAChangeOnItsOwnThread)
{
    vcore::file::mkdir(u"watched");
    NotifyCounter counter;
    dir d;
    d.path = u"watched";
    // Connected before watch() starts, so that no early change goes uncounted.
    d.connect(u"notify", &counter, nullptr, &NotifyCounter::onNotify);
    ASSERT_TRUE(d.watch(0, false));
    EXPECT_TRUE(d.running());
    EXPECT_EQ(narrow(d.watchedPath()), "watched");
    writeFile("watched/new.log", "x");
    EXPECT_TRUE(vtest::waitFor([&] { return counter.count > 0; }));
    d.stopWatch();
    EXPECT_FALSE(d.running()) << "the thread has ended itself";
    EXPECT_EQ(d.watchedPath().len(), 0u);
}

TEST(Dir, WatchOfTheCurrentDirectoryAndAMovedPath)
{
    vcore::file::mkdir(u"first");
    vcore::file::mkdir(u"second");
    // Declared before d and so destroyed after it. This test ends with the watch still running,
    // and the slot's target has to outlive it.
    NotifyCounter counter;
    dir d;
    d.path = u".";
    d.connect(u"notify", &counter, nullptr, &NotifyCounter::onNotify);
    ASSERT_TRUE(d.watch(dir::changeFileNames, false));
    EXPECT_TRUE(d.watchedPath().equal(vcore::file::currentDir()));
    d.path = u"second";
    // Assigning path does not move the watch by itself; the test expects the move once scan() has
    // run, and writes into "second" only after that.
    d.scan();
    EXPECT_EQ(narrow(d.watchedPath()), "second") << "the watch follows the path";
    EXPECT_TRUE(d.running());
    writeFile("second/x", "x");
    EXPECT_TRUE(vtest::waitFor([&] { return counter.count > 0; }));
}

TEST(Dir, WatchOfAMissingDirectoryFails)
{
    dir d;
    d.path = u"missing";
    // A failed watch must leave nothing behind: no running thread and no watched path.
    EXPECT_FALSE(d.watch(0, true));
    EXPECT_FALSE(d.running());
    EXPECT_EQ(d.watchedPath().len(), 0u);
}
