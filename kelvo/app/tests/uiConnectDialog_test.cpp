/*
 * Plays keys into the modal connection dialog and checks what it showed and what it answered.
 * uiAskExpertConnection() does not return until the dialog is closed, so a ModalScript has to be
 * set up before the call; it looks at the dialog and then types from inside. The result is 0 for
 * Ok, 1 for Cancel and -1 for Escape. The last test swaps the dialog for a function and puts the
 * real one back.
 */
#include "kelvo/app/uiConnectDialog.h"

#include "framework/extras/tests/modalScript.h"
#include "framework/win/vWidget.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using vtest::ModalScript;
using vtest::tapKey;
using vtest::typeKeys;

namespace {

std::u16string captionOf(HWND w)
{
    const vcore::str text = vwin::vWidget(w).caption();
    return std::u16string(text.getWCStr(), text.len());
}

// What the dialog showed as the script began.
struct Seen {
    std::u16string title;
    std::u16string field;
    std::vector<std::u16string> parts; // the captions of the dialog's children, the uppermost first
};

Seen look()
{
    Seen s;
    // Starts from the focus, so it works only while the dialog is open and its field has the
    // focus. It must therefore run before any key is played.
    HWND field = GetFocus();
    HWND dialog = GetAncestor(field, GA_ROOT);
    s.title = captionOf(dialog);
    s.field = captionOf(field);
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        s.parts.push_back(captionOf(c));
    return s;
}

// Sends a key to the window with the focus, as the keyboard would, and waits for nothing.
void sendToFocus(UINT vk)
{
    // SendMessageW returns after the window has handled the key, so the next GetFocus() already
    // sees a focus that this key moved.
    SendMessageW(GetFocus(), WM_KEYDOWN, vk, 0);
}

} // namespace

TEST(ConnectDialog, AnsweredByKeys)
{
    struct Row {
        const char* name;
        std::function<void()> play;
        int result;
        std::u16string text;
    };
    const Row rows[] = {
        {"the port typed after the address, then Return", [] {
             // The caret starts before the preset text: without End the port would land in front,
             // as the "x" does in the Escape row.
             sendToFocus(VK_END);
             typeKeys(":2001");
             tapKey(VK_RETURN);
         },
         0, u"10.0.0.7:2001"},
        {"Escape", [] {
             // Text typed before Escape is still returned, so a caller has to look at the result
             // and not at the text alone.
             typeKeys("x");
             tapKey(VK_ESCAPE);
         },
         -1, u"x10.0.0.7"},
        {"Tab to Cancel, Space", [] {
             sendToFocus(VK_TAB);
             tapKey(VK_SPACE);
         },
         1, u"10.0.0.7"},
        {"Tab to Cancel, Right to Ok, Enter", [] {
             typeKeys("1");
             sendToFocus(VK_TAB);
             sendToFocus(VK_RIGHT);
             tapKey(VK_RETURN);
         },
         0, u"110.0.0.7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Seen seen;
        // Must exist before the dialog opens, because the call below blocks until the script has
        // closed it.
        ModalScript script([&] {
            seen = look();
            row.play();
        });
        const uiDialogAnswer answer = uiAskExpertConnection(vcore::str(u"10.0.0.7"));
        EXPECT_EQ(answer.result, row.result);
        EXPECT_EQ(std::u16string(answer.text.getWCStr(), answer.text.len()), row.text);
        EXPECT_EQ(seen.title, u"Expert Connection");
        EXPECT_EQ(seen.field, u"10.0.0.7") << "the field has the focus and the preset text";
        EXPECT_EQ(seen.parts, (std::vector<std::u16string>{u"10.0.0.7", u"Enter Server IP and Port of Expert",
                                                            u"Cancel", u"Ok"}));
    }
}

TEST(ConnectDialog, AnInstalledDialogStandsInAndGoesAgain)
{
    int asked = 0;
    // The function holds `asked` by reference, so the previous dialog must be installed again
    // before this test ends.
    uiConnectDialog previous = uiInstallConnectDialog([&](const vcore::str&) {
        ++asked;
        return uiDialogAnswer{1, vcore::str(u"scripted")};
    });
    EXPECT_EQ(uiAskExpertConnection(vcore::str(u"a")).result, 1);
    EXPECT_EQ(asked, 1);
    uiInstallConnectDialog(previous);

    ModalScript script([] { tapKey(VK_ESCAPE); });
    EXPECT_EQ(uiAskExpertConnection(vcore::str(u"a")).result, -1);
    EXPECT_TRUE(script.ran()) << "the real dialog is back";
    EXPECT_EQ(asked, 1);
}
