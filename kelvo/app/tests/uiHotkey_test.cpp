/*
 * Checks that a hotkey issues its command when a matching "keydown" arrives and still lets the key
 * travel on. The first test hands the command straight to the hotkey; the second types a real key
 * on a window, which needs the widget shown, a panel made active and the focus in place first.
 * Probes below the hotkeys and beside them record what gets through.
 */
#include "kelvo/app/uiHotkey.h"

#include "kelvo/app/tests/probe.h"
#include "kelvo/app/tests/screenInput.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiPanel.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/app/uiWidget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vtest::Probe;

namespace {

using Commands = std::vector<std::u16string>;

// Records the names and first arguments of the commands that reach it (only "keydown" with
// `keysOnly`).
void record(Probe& p, Commands& into, bool keysOnly = false)
{
    p.onCommand = [&into, keysOnly](uiCmd& cmd) {
        if (keysOnly && !cmd.is(u"keydown"))
            return;
        // Takes the name and one argument, so cmd="fired now" is recorded as "fired now" and a key
        // as "keydown F5".
        std::u16string text(cmd.getWCStr());
        if (cmd.argCount())
            text += u" " + std::u16string(cmd.arg(0).getWCStr());
        into.push_back(text);
    };
}

} // namespace

TEST(Hotkey, FiresForItsKeyInAnyCaseAndLetsTheKeyGoOn)
{
    struct Row {
        const char* name;
        const char16_t* attributes;
        const char16_t* key;
        bool fires;
    };
    const Row rows[] = {
        {"same name", u"key=\"F5\" cmd=\"fired now\"", u"F5", true},
        {"name in lower case", u"key=\"escape\" cmd=\"fired now\"", u"ESCAPE", true},
        {"letter", u"key=\"a\" cmd=\"fired now\"", u"A", true},
        {"other key", u"key=\"F5\" cmd=\"fired now\"", u"F6", false},
        {"no key", u"cmd=\"fired now\"", u"F5", false},
        {"no command", u"key=\"F5\"", u"F5", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the root, so the lists outlive the probes that write into them.
        Commands atRoot, below;
        Probe root(nullptr, u"name=\"root\"");
        auto* hotkey = new uiHotkey(&root, row.attributes);
        auto* child = new Probe(hotkey, u"name=\"below\"");
        // Stands beside the hotkey, not below it. The key is given to the hotkey directly, so this
        // probe should see the fired command and nothing else.
        auto* after = new Probe(&root, u"name=\"after\"");
        record(*after, atRoot);
        record(*child, below, true);
        uiCmd keydown(u"keydown", row.key, u"0", u"", u"");
        EXPECT_FALSE(hotkey->command(&keydown)) << "never consumes the key";
        EXPECT_EQ(atRoot, row.fires ? Commands{u"fired now"} : Commands{});
        // Expected for each row, whether the hotkey fires or not, since the key has to reach its
        // children either way.
        EXPECT_EQ(below, Commands{u"keydown " + std::u16string(row.key)});
    }
}

// Keys typed on the layout window reach the hotkeys of the active panel only.
TEST(Hotkey, TypedKeysReachTheActivePanelOnly)
{
    uiWidget widget(nullptr, u"");
    auto* main = new uiPanel(&widget, u"name=\"main\" width=\"1\" height=\"1\" color=\"0x102030\"");
    auto* mainKey = new uiHotkey(main, u"key=\"f5\" cmd=\"fired main\"");
    auto* below = new Probe(mainKey, u"name=\"below\"");
    auto* other = new uiPanel(&widget, u"name=\"other\" show=\"0\" width=\"1\" height=\"1\"");
    // Bound to the same key as the hotkey on the main panel, so only the active panel can decide
    // which of the two fires.
    new uiHotkey(other, u"key=\"F5\" cmd=\"fired other\"");
    auto* recorder = new Probe(&widget, u"name=\"recorder\"");
    Commands fired, seenBelow;
    record(*recorder, fired);
    record(*below, seenBelow, true);

    widget.setGeometry(100, 100, 400, 300);
    widget.show();
    widget.update(uiUpdate(u"completed"));
    // Makes "main" the active panel before any key is typed.
    uiCmd show(vcore::str(u"panel main"));
    ASSERT_TRUE(widget.command(&show));
    widget.setFocus();
    // Typed keys go to the window with the focus, so the test waits until the widget really has
    // it.
    ASSERT_TRUE(vtest::pumpScreenUntil([&] { return widget.hasFocus(); }));
    // Showing the widget and switching the panel may have left commands in the lists; from here on
    // they hold what the key causes.
    fired.clear();
    seenBelow.clear();

    vtest::typeKey(VK_F5);
    ASSERT_TRUE(vtest::pumpScreenUntil([&] { return !seenBelow.empty(); }));
    EXPECT_EQ(seenBelow, (Commands{u"keydown F5"}));
    Commands bound;
    // The recorder takes all kinds of commands, so only those starting with "fired" are kept for
    // the comparison.
    for (const std::u16string& c : fired)
        if (c.rfind(u"fired", 0) == 0)
            bound.push_back(c);
    EXPECT_EQ(bound, (Commands{u"fired main"}));
}
