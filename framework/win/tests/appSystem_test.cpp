/*
 * Checks the framework's calls about the user and the system: language choice, computer name,
 * program module, foreground state, priority, desktop and the blending library. Most results are
 * compared with what the platform's own call returns, so no test depends on one machine's
 * settings. The language tests steer the outcome through the LC_ALL environment variable, which a
 * guard object restores at the end of its scope.
 */
#include "framework/win/app.h"

#include "framework/core/str.h"
#include "framework/win/msimg32Lib.h"
#include "framework/win/tests/recordingWindow.h"
#include "platform/sys/computerName.h"
#include "platform/sys/modules.h"
#include "platform/user/inbound.h"
#include "platform/user/input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets the user's language for one test and puts the test program's own back afterwards.
class UserLanguage {
public:
    explicit UserLanguage(const char* locale)
    {
        // The value is copied into a string because setenv may invalidate the pointer getenv
        // returned. An unset variable leaves the optional empty, so the destructor unsets it again
        // instead of setting it to an empty text.
        if (const char* v = std::getenv("LC_ALL"))
            saved_ = v;
        ::setenv("LC_ALL", locale, 1);
    }
    ~UserLanguage()
    {
        if (saved_)
            ::setenv("LC_ALL", saved_->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }

private:
    std::optional<std::string> saved_;
};

// Primary language ids without a region: de_AT is expected as 0x07, not as the full identifier
// 0x0C07.
constexpr int kGerman = 0x07;
constexpr int kEnglish = 0x09;

} // namespace

TEST(Language, WordPicksTheTranslationForTheUsersLanguage)
{
    UserLanguage german("de_AT.UTF-8");
    EXPECT_EQ(vwin::getLanguage(true), kGerman);
    struct Row {
        const char* name;
        const char16_t* local;
        int language;
        std::u16string expected;
    } rows[] = {
        {"user reads it", u"Speichern", kGerman, u"Speichern"},
        {"user reads another", u"Enregistrer", 0x0C, u"Save"},
        {"no translation", nullptr, kGerman, u"Save"},
    };
    // The translation is used when its language is the user's; otherwise, or when it is null, the
    // first text stands.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(std::u16string(vwin::word(u"Save", row.local, row.language)), row.expected);
    }
}

TEST(Language, SystemLanguageIsNotTheUsers)
{
    // Read before the user's language changes, so that the second reading shows the change has no
    // effect on it.
    const int system = vwin::getLanguage(false);
    UserLanguage english("en_GB.UTF-8");
    EXPECT_EQ(vwin::getLanguage(true), kEnglish);
    EXPECT_EQ(vwin::getLanguage(false), system);
}

TEST(ComputerName, FillsTheStringWithTheSystemsName)
{
    char16_t expected[256];
    // Goes in as the buffer's capacity and comes back as the length without the terminator, which
    // is why it can be compared with len().
    DWORD size = 256;
    ASSERT_TRUE(GetComputerNameW(expected, &size));
    // Starts with text so that appending instead of replacing would show.
    vcore::str name(u"previous text");
    vwin::getComputerName(name);
    EXPECT_EQ(std::u16string(name.getWCStr()), std::u16string(expected));
    EXPECT_EQ(name.len(), size);
}

TEST(Process, ProgramModuleIsNotALibrarys)
{
    EXPECT_EQ(vwin::hInst(), GetModuleHandleW(nullptr));
    EXPECT_NE(vwin::hInst(), GetModuleHandleW(u"user32.dll"));
}

TEST(Process, ForegroundAndActiveFollowTheWindows)
{
    vtest::RecordingWindow w({10, 10, 60, 60});
    SetForegroundWindow(w.hwnd());
    SetFocus(w.hwnd());
    EXPECT_TRUE(vwin::isForegroundProcess());
    EXPECT_TRUE(vwin::isActiveProcess());
    EXPECT_EQ(vwin::foregroundWidget(), w.hwnd());

    // The desktop gives the foreground to another program.
    platform::inbound::deactivated(w.hwnd());
    MSG m;
    // Pumps until no window of this program holds the foreground. The limit of 100 rounds turns a
    // foreground that never leaves into a failed check instead of a hang.
    for (int i = 0; i < 100 && GetForegroundWindow(); ++i)
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
    EXPECT_FALSE(vwin::isForegroundProcess());
    EXPECT_FALSE(vwin::isActiveProcess());
}

TEST(Process, UnknownPriorityClassIsRefused)
{
    EXPECT_FALSE(vwin::setProcessPriority(0x1234));
}

TEST(Process, DesktopIsTheWindowSystemsOwn)
{
    EXPECT_NE(vwin::desktopWidget(), nullptr);
    EXPECT_EQ(GetParent(vwin::desktopWidget()), nullptr);
}

TEST(Msimg32Lib, IsTheSystemLibraryLoadedWithTheProgram)
{
    // GetModuleHandleW finds a module already loaded and loads none. The null check comes first,
    // or two null handles would pass as equal.
    ASSERT_NE(vwin::msimg32Lib.handle(), nullptr);
    EXPECT_EQ(vwin::msimg32Lib.handle(), GetModuleHandleW(u"msimg32.dll"));
}
