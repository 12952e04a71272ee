/*
 * Checks how locale variables turn into Windows language ids. Each case writes to the process
 * environment, so a guard object saves the three variables first and restores them when the test
 * ends. The user's language follows LC_ALL, LC_MESSAGES and LANG in that order, while the system's
 * language must not react to them.
 */
#include "platform/sys/languages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets the locale variables of one case and puts the test program's own back afterwards.
class LocaleEnvironment {
public:
    LocaleEnvironment()
    {
        for (int i = 0; i < 3; ++i)
            if (const char* v = std::getenv(kNames[i]))
                saved_[i] = v;
    }
    ~LocaleEnvironment()
    {
        // A variable that was missing at the start is removed again, not left behind as an empty
        // one.
        for (int i = 0; i < 3; ++i)
            set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    static void set(const char* name, const char* value)
    {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

private:
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved_[3];
};

} // namespace

TEST(Languages, UserLanguageFollowsTheMessagesLocale)
{
    struct Row {
        const char* name;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        // The region has no influence: de_CH gives 0x0407 just as de_DE does, with primary
        // language 7 and sublanguage 1.
        LANGID expected;
    } rows[] = {
        {"LC_ALL first", "de_DE.UTF-8", "fr_FR.UTF-8", "it_IT.UTF-8", 0x0407},
        {"empty LC_ALL counts as unset", "", "fr_FR.UTF-8", "it_IT.UTF-8", 0x040C},
        {"LANG last", nullptr, nullptr, "nb_NO.UTF-8", 0x0414},
        {"region and modifier", nullptr, nullptr, "sr_RS@latin", 0x041A},
        {"other region, same language", nullptr, nullptr, "de_CH.UTF-8", 0x0407},
        {"plain language", nullptr, nullptr, "ru", 0x0419},
        {"C locale is US English", nullptr, nullptr, "C.UTF-8", 0x0409},
        {"POSIX locale is US English", nullptr, nullptr, "POSIX", 0x0409},
        {"nothing set is US English", nullptr, nullptr, nullptr, 0x0409},
        {"unknown language is neutral", nullptr, nullptr, "xx_YY.UTF-8", 0x0400},
    };
    LocaleEnvironment restore;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All three are written for each row, with null removing a variable, so nothing carries
        // over from the row before.
        LocaleEnvironment::set("LC_ALL", row.lcAll);
        LocaleEnvironment::set("LC_MESSAGES", row.lcMessages);
        LocaleEnvironment::set("LANG", row.lang);
        EXPECT_EQ(GetUserDefaultLangID(), row.expected);
    }
}

TEST(Languages, SystemLanguageIgnoresTheUsersSettings)
{
    LocaleEnvironment restore;
    LocaleEnvironment::set("LC_ALL", "fi_FI.UTF-8");
    const LANGID system = GetSystemDefaultLangID();
    // A second, different language shows that the equal answers do not come from the setting.
    LocaleEnvironment::set("LC_ALL", "ja_JP.UTF-8");
    EXPECT_EQ(GetSystemDefaultLangID(), system);
}
