/*
 * The suite loads a plug-in file, calls its entry points through their decorated names and holds
 * the answers, and the files on disk, to fixed values. SetUp prepares what the plug-in needs,
 * loads it and shows a host window; startup() and cleanup() then make and end the plug-in's
 * instance, pumping messages after each call. TearDown ends an instance a test left and releases
 * the window and the preparation in that order. The export test does not rely on the loader alone:
 * exportedSymbols() reads the ELF file's own symbol table.
 */
#include "replay/plugin/tests/replayConformance.h"

#include "framework/core/str.h"
#include "framework/win/vWidget.h"
#include "platform/user/messages.h"
#include "replay/plugin/replayInterface.h"
#include "tests/support/programFolder.h"
#include "tests/support/tempDir.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include <elf.h>

namespace vtest {

namespace fs = std::filesystem;

// Stands in for the host program: startup() hands this window's id to the plug-in, so it must
// outlive the instance.
struct ReplayConformance::Host {
    Host() : window(u"replay host", 0, nullptr)
    {
        window.setGeometry(40, 40, 320, 240);
        window.show();
        pump();
    }
    // Handles what is queued and returns without waiting. PM_REMOVE matters: a message left in the
    // queue would be found again on each round.
    static void pump()
    {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    vwin::vWidget window;
};

namespace {

// "Hexley.so" becomes the program folder's path plus "/Hexley.so", since the working directory of
// a test is a fresh one without the plug-ins; a path that starts with '/' stays as it is.
std::string absolutePath(const std::string& file)
{
    return !file.empty() && file[0] == '/' ? file : programFolder() + "/" + file;
}

// '@' stands as '$' in an ELF symbol name.
std::string symbolOf(const std::u16string& name)
{
    // "_play@20" becomes "_play$20". The cast keeps one byte per character, so names have to be
    // ASCII.
    std::string s;
    for (char16_t c : name)
        s += c == u'@' ? '$' : static_cast<char>(c);
    return s;
}

// Every file below the working directory with its size and time of last change: what a call
// that does nothing leaves as it was.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> snapshot(const std::vector<std::string>& ignored)
{
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
        // Drops the leading "./", so that the name matches an ignored entry such as
        // "vtestreplay.calls".
        const std::string name = entry.path().lexically_relative(".").string();
        if (std::find(ignored.begin(), ignored.end(), name) != ignored.end())
            continue;
        // A folder counts with size 0, but its time of change still tells when something inside it
        // was added or removed.
        files[name] = {entry.is_regular_file() ? entry.file_size() : 0, entry.last_write_time()};
    }
    return files;
}

// Nothing checks the type against the symbol: the caller must pair each name with its own function
// type.
template <typename F>
F as(void* entry)
{
    return reinterpret_cast<F>(entry);
}

} // namespace

// googletest puts this into the test's name, so it must be unique in the suite and hold only
// letters, digits and underscores.
std::string replayPluginName(const testing::TestParamInfo<ReplayPlugin>& info)
{
    return info.param.name;
}

// googletest finds this by argument-dependent lookup and prints it in messages in place of the
// parameter's raw bytes.
void PrintTo(const ReplayPlugin& plugin, std::ostream* out)
{
    *out << plugin.name << " (" << plugin.file << ")";
}

void ReplayConformance::SetUp()
{
    // Runs before the load, because the plug-in may need its settings or camera from the start;
    // the result is held to keep such a camera alive.
    if (GetParam().prepare)
        m_prepared = GetParam().prepare();
    const vcore::str path(absolutePath(GetParam().file).c_str());
    // Kept loaded, as the hosts keep a plug-in.
    ASSERT_TRUE(m_library.open(path, true)) << "cannot load " << GetParam().file;
    m_host = std::make_shared<Host>();
}

// Runs after failed tests too, so an instance they left does not reach the next test. Without an
// instance the call answers -2, which is ignored here. The instance goes first, while the window
// and the prepared camera it may use still exist.
void ReplayConformance::TearDown()
{
    if (void* f = entry(replay::cleanupName))
        as<replay::cleanupFunction>(f)();
    m_host.reset();
    m_prepared.reset();
}

void* ReplayConformance::entry(const char16_t* name) const
{
    // Looked up by the decorated name, as the hosts look it up.
    return m_library.symbol(name);
}

// A missing entry gives 0, which is neither of the answers the tests expect (1 and -1), so it
// fails them instead of passing unnoticed.
int ReplayConformance::startup()
{
    void* f = entry(replay::startupName);
    if (!f)
        return 0;
    const int result = as<replay::startupFunction>(f)(m_host->window.winId());
    Host::pump();
    return result;
}

int ReplayConformance::cleanup()
{
    void* f = entry(replay::cleanupName);
    const int result = f ? as<replay::cleanupFunction>(f)() : 0;
    // Lets messages that the ending instance left for the thread's windows be handled before the
    // test goes on.
    Host::pump();
    return result;
}

// Walks from the ELF header to the section table, from there to the dynamic symbol table and,
// through its sh_link, to the strings that hold the names. Structures are copied out with memcpy
// because the bytes of a string need not be aligned for them.
std::vector<std::string> exportedSymbols(const std::string& path)
{
    const std::string image = readFile(path);
    std::vector<std::string> names;
    Elf64_Ehdr header;
    if (image.size() < sizeof header)
        return names;
    std::memcpy(&header, image.data(), sizeof header);
    // The section table is read as an array of Elf64_Shdr, so its entry size must match and the
    // table must lie inside the image.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shoff + header.e_shnum * sizeof(Elf64_Shdr) > image.size())
        return names;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), image.data() + header.e_shoff, header.e_shnum * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& table : sections) {
        if (table.sh_type != SHT_DYNSYM || table.sh_link >= sections.size())
            continue;
        const Elf64_Shdr& strings = sections[table.sh_link];
        if (table.sh_offset + table.sh_size > image.size() || strings.sh_offset + strings.sh_size > image.size())
            return names;
        // Entry 0 of an ELF symbol table is reserved and names nothing.
        for (size_t i = 1; i < table.sh_size / sizeof(Elf64_Sym); ++i) {
            Elf64_Sym s;
            std::memcpy(&s, image.data() + table.sh_offset + i * sizeof s, sizeof s);
            const int binding = ELF64_ST_BIND(s.st_info);
            // An undefined symbol is an import, and local or hidden ones cannot be linked against
            // from outside; none of these counts as an export.
            if (s.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
                ELF64_ST_VISIBILITY(s.st_other) != STV_DEFAULT || s.st_name >= strings.sh_size)
                continue;
            names.emplace_back(image.c_str() + strings.sh_offset + s.st_name);
        }
    }
    return names;
}

// The answer without an instance is fixed for each entry, -2 for some and -1 for others, and hosts
// may tell them apart. Besides the answers, the test compares the folder before and after the
// calls.
TEST_P(ReplayConformance, EveryCallBeforeStartupAnswersWithoutAnInstanceAndDoesNothing)
{
    // An earlier recording that a call without an instance must not touch.
    ASSERT_TRUE(writeFile("x.h264", "stream"));
    ASSERT_TRUE(writeFile("x.idx", "index"));
    const auto before = snapshot(GetParam().ownFiles);
    // A value no query would give by chance; it must still stand after every call.
    double out = 12.5;
    struct Row {
        const char16_t* name;
        std::function<int(void*)> call;
        int expected;
    };
    // Each lambda hides its entry's signature and arguments, so that one loop can call them all.
    const Row rows[] = {
        {replay::cleanupName, [](void* f) { return as<replay::cleanupFunction>(f)(); }, -2},
        {replay::recordName, [](void* f) { return as<replay::recordFunction>(f)("x"); }, -2},
        {replay::stopRecordName, [](void* f) { return as<replay::stopRecordFunction>(f)(); }, -2},
        {replay::playName, [](void* f) { return as<replay::playFunction>(f)("x", 0.0, 1.0); }, -2},
        {replay::stopName, [](void* f) { return as<replay::stopFunction>(f)(); }, -1},
        {replay::speedName, [](void* f) { return as<replay::speedFunction>(f)(2.0); }, -2},
        {replay::stepName, [](void* f) { return as<replay::stepFunction>(f)(0.04); }, -2},
        {replay::seekName, [](void* f) { return as<replay::seekFunction>(f)(1.0); }, -2},
        {replay::setposName, [](void* f) { return as<replay::setposFunction>(f)(0.5); }, -2},
        {replay::midpositionName, [](void* f) { return as<replay::midpositionFunction>(f)(0.25, 0.75); }, -2},
        {replay::zoomName, [](void* f) { return as<replay::zoomFunction>(f)(2.0); }, -2},
        {replay::getpositionName, [&](void* f) { return as<replay::getpositionFunction>(f)(&out); }, -1},
        {replay::getlengthName, [&](void* f) { return as<replay::getlengthFunction>(f)(&out); }, -1},
        {replay::resizeName, [](void* f) { return as<replay::resizeFunction>(f)(640, 480, 1); }, -1},
        {replay::setcontrolName, [](void* f) { return as<replay::setcontrolFunction>(f)(1); }, -1},
        {replay::setFPSName, [](void* f) { return as<replay::setFPSFunction>(f)(25.0); }, -1},
        {replay::resyncName, [](void* f) { return as<replay::resyncFunction>(f)(1); }, -2},
    };
    for (const Row& row : rows) {
        const std::string name = symbolOf(row.name);
        SCOPED_TRACE(name);
        void* f = entry(row.name);
        // A host treats a missing entry as absent and never calls it.
        if (!f)
            continue;
        EXPECT_EQ(row.call(f), row.expected);
        EXPECT_EQ(out, 12.5) << "a query without an instance wrote its result";
    }
    // Work that a call posted instead of doing at once would run here, before the folder is
    // compared.
    Host::pump();
    EXPECT_EQ(snapshot(GetParam().ownFiles), before);
}

// The answers trace the states: none to one (1), refused while one exists (-1), one to none (1),
// nothing to end (-2).
TEST_P(ReplayConformance, OneInstanceAtATime)
{
    EXPECT_EQ(startup(), 1);
    EXPECT_EQ(startup(), -1) << "a second start-up without clean-up";
    EXPECT_EQ(cleanup(), 1);
    EXPECT_EQ(cleanup(), -2) << "a second clean-up has no instance";
}

TEST_P(ReplayConformance, StartupAfterCleanupMakesANewInstance)
{
    ASSERT_EQ(startup(), 1);
    ASSERT_EQ(cleanup(), 1);
    ASSERT_EQ(startup(), 1);
    // With an instance the position query answers 1, not the -1 it gives before start-up, which
    // shows the second instance is really there.
    if (void* f = entry(replay::getpositionName)) {
        double seconds = 0;
        EXPECT_EQ(as<replay::getpositionFunction>(f)(&seconds), 1);
    }
    EXPECT_EQ(cleanup(), 1);
}

TEST_P(ReplayConformance, NullOutPointersAnswerMinusOneWithAndWithoutAnInstance)
{
    const char16_t* queries[] = {replay::getpositionName, replay::getlengthName};
    for (int withInstance = 0; withInstance < 2; ++withInstance) {
        // The first pass runs without an instance and the second with one, which TearDown ends.
        if (withInstance) {
            ASSERT_EQ(startup(), 1);
        }
        for (const char16_t* name : queries) {
            SCOPED_TRACE(symbolOf(name) + (withInstance ? " with an instance" : " without one"));
            if (void* f = entry(name)) {
                // Both queries take one pointer to double, so a single function type serves for
                // the two names.
                EXPECT_EQ(as<replay::getpositionFunction>(f)(nullptr), -1);
            }
        }
    }
}

TEST_P(ReplayConformance, ExportsItsNamesAndNothingElse)
{
    std::set<std::string> expected;
    for (const std::u16string& name : GetParam().exports)
        expected.insert(symbolOf(name));
    const std::vector<std::string> found = exportedSymbols(absolutePath(GetParam().file));
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
    // The sets above hide duplicates; comparing the counts brings them out.
    EXPECT_EQ(found.size(), expected.size()) << "a name is exported twice";
    // The file's table spells names with '$', while the lookup is asked with '@'; both spellings
    // have to lead to the export.
    for (const std::u16string& name : GetParam().exports)
        EXPECT_TRUE(exports(name.c_str())) << symbolOf(name) << " cannot be looked up";
}

} // namespace vtest
