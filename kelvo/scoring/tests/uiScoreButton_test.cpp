/*
 * Checks how a button's type turns info commands into a caption, face colours and blinking, and
 * what a release on it sends. Commands enter at the root of a small test screen, as touches enter
 * at the screen, so the way to the button is tested along with the button. Colours are read from
 * pixels, partly from the button's prepared faces and partly from the drawn picture. Most checks
 * build a new button, because its state lasts from one command to the next.
 */
#include "kelvo/scoring/uiScoreButton.h"

#include "kelvo/app/tests/pixels.h"
#include "kelvo/scoring/tests/scoringScreen.h"
#include "kelvo/scoring/tests/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vtest::ScoringScreen;
using vtest::text;

namespace {

using Sent = std::vector<std::u16string>;

// The colour in the middle of a face's left edge, inside its frames: the face colour at about
// its own lightness.
uint32_t faceTone(const uiScoreButton& b, int face)
{
    // Face 0 is the one at rest and face 1 the one shown while the button is held.
    const vwin::vPixmap& f = b.face(face);
    // These are coordinates within the face, so the button's place on the screen is not added.
    return vtest::rgbAt(f, 3, (b.bottom - b.top) / 2);
}

// A typed button of 160 x 60 pixels near the top left of the screen.
struct TypedButton {
    // Adds the test's own attributes behind a fixed place and size. The button is added before the
    // screen is completed, and its rectangle is used only after that.
    explicit TypedButton(const char16_t* extra)
    {
        std::u16string attributes = u"x=\"0.05\" y=\"0.05\" width=\"0.2\" height=\"0.1\" ";
        attributes += extra;
        button = screen.add<uiScoreButton>(u"uiScoreButton", attributes.c_str());
        screen.complete();
    }
    // 20 pixels in from the corner is well inside the 160 x 60 button.
    void tap() { screen.tap(button->left + 20, button->top + 20); }

    ScoringScreen screen;
    uiScoreButton* button = nullptr;
};

} // namespace

TEST(ScoreButtonState, InfosForItsTypeSetCaptionColoursAndBlinking)
{
    struct Row {
        const char* name;
        const char16_t* attributes;
        // The first entry is the type the info is meant for. A button of another type must ignore
        // it, as the help button does with zav_send_marks.
        std::vector<const char16_t*> info; // without "info"
        const char16_t* caption;
        bool blinking;
    };
    // A count loses its sign, so -2 falls read 2, and a remark follows in brackets. The name of
    // the deduction is matched without regard to case, and another deduction leaves the caption at
    // 0. An element number below 1 is raised to 1. Of the send button's states only 2 blinks.
    const Row rows[] = {
        {"help idle", u"type=\"zav_help\"", {u"zav_help", u"0"}, u"Help", false},
        {"help asked", u"type=\"zav_help\"", {u"zav_help", u"1"}, u"Help", false},
        {"marks sent", u"type=\"zav_send_marks\"", {u"zav_send_marks", u"1"}, u"MARKS\nSENT", false},
        {"marks not sent", u"type=\"zav_send_marks\"", {u"zav_send_marks", u"0"}, u"SEND\nMARKS", false},
        {"marks waiting", u"type=\"zav_send_marks\"", {u"zav_send_marks", u"2"}, u"SEND\nMARKS", true},
        {"next element", u"type=\"zav_element_next\"", {u"zav_element_next", u"4"}, u"4 NEXT 4", false},
        {"next below 1", u"type=\"zav_element_next\"", {u"zav_element_next", u"-3"}, u"1 NEXT 1", false},
        {"falls", u"type=\"zav_deduction\" subtype=\"falls\" color=\"0x800000\" textcolor=\"0xFFFFFF\"",
         {u"zav_deduction", u"FALLS", u"-2", u""}, u" FALLS  2 ", false},
        {"falls with remark", u"type=\"zav_deduction\" subtype=\"falls\"",
         {u"zav_deduction", u"falls", u"-3", u"1+2"}, u" FALLS  3(1+2) ", false},
        {"another deduction's count", u"type=\"zav_deduction\" subtype=\"falls\"",
         {u"zav_deduction", u"time", u"-5", u""}, u" FALLS  0 ", false},
        {"authorised", u"type=\"zav_expert_authorize\"", {u"zav_expert_authorize", u"1"}, u"ELEMENTS|AUTHORIZED",
         false},
        {"to authorise", u"type=\"zav_expert_authorize\"", {u"zav_expert_authorize", u"0"},
         u"PRESS ONCE|ELEMENTS ARE|AUTHORIZED", false},
        {"calc up", u"type=\"zav_connection_calc\" text=\"CALC\"", {u"zav_connection_calc", u"1"}, u"CALC", false},
        {"unknown type", u"type=\"zav_other\"", {u"zav_other", u"1"}, u"", false},
        {"info for another type", u"type=\"zav_help\"", {u"zav_send_marks", u"2"}, u"Help", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new button per row, so no caption or blinking is carried over from the row before.
        TypedButton b(r.attributes);
        // Built by hand because the number of arguments differs from row to row.
        uiCmd info{vcore::str(u"info")};
        for (const char16_t* a : r.info)
            info.addArg(a);
        b.screen.root->give(info);
        EXPECT_EQ(text(b.button->caption()), r.caption);
        EXPECT_EQ(b.button->blinking(), r.blinking);
    }
}

TEST(ScoreButtonState, FaceColoursFollowTheState)
{
    TypedButton b(u"type=\"zav_help\"");
    // Taken as a value before the info arrives; the face has to be read again after each change of
    // state.
    const uint32_t idle = faceTone(*b.button, 0);
    // Yellow and red both have a high red part, so it is the green part that tells them apart.
    EXPECT_GT(vtest::green(idle), 0x80) << "yellow while no help is asked";
    b.screen.give({u"info", u"zav_help", u"1"});
    const uint32_t asked = faceTone(*b.button, 0);
    EXPECT_GT(vtest::red(asked), 0x80);
    EXPECT_LT(vtest::green(asked), 0x40) << "red once help is asked";

    TypedButton c(u"type=\"zav_connection_calc\" text=\"CALC\"");
    c.screen.give({u"info", u"zav_connection_calc", u"0"});
    EXPECT_LT(vtest::green(faceTone(*c.button, 0)), 0x40) << "red while the connection is down";
    c.screen.give({u"info", u"zav_connection_calc", u"1"});
    const uint32_t up = faceTone(*c.button, 0);
    // Equal parts of red and green exclude both red and any reddish shade, however light the face
    // is.
    EXPECT_EQ(vtest::red(up), vtest::green(up)) << "grey while it is up";
}

TEST(ScoreButtonState, BlinksOnTheTickWhileMarksWait)
{
    TypedButton b(u"type=\"zav_send_marks\"");
    b.screen.give({u"anim"});
    EXPECT_EQ(b.button->blinkPhase(), 0) << "no blinking before marks wait";
    b.screen.give({u"info", u"zav_send_marks", u"2"});
    // The same spot that faceTone reads, but in screen coordinates, since blinking is checked in
    // the drawn picture.
    const int x = b.button->left + 3;
    const int y = b.button->top + (b.button->bottom - b.button->top) / 2;
    // No tick has come since the marks began to wait, so this is phase 0.
    const uint32_t first = vtest::rgbAt(b.screen.picture(), x, y);
    b.screen.give({u"anim"});
    EXPECT_EQ(b.button->blinkPhase(), 1);
    const uint32_t second = vtest::rgbAt(b.screen.picture(), x, y);
    EXPECT_GT(vtest::green(first), vtest::green(second)) << "a light face, then a dark one";
    // The second tick must bring back the first picture exactly, which makes a full blink two
    // ticks long.
    b.screen.give({u"anim"});
    EXPECT_EQ(vtest::rgbAt(b.screen.picture(), x, y), first);
    b.screen.give({u"info", u"zav_send_marks", u"1"});
    EXPECT_FALSE(b.button->blinking());
}

TEST(ScoreButtonState, NewParticipantRestoresTheInitialState)
{
    TypedButton help(u"type=\"zav_help\"");
    help.screen.give({u"info", u"zav_help", u"1"});
    const uint32_t asked = faceTone(*help.button, 0);
    help.screen.give({u"info", u"zav_participant", u"Anna"});
    // The idle face is back, although no info for zav_help has been given.
    EXPECT_NE(faceTone(*help.button, 0), asked);

    TypedButton marks(u"type=\"zav_send_marks\" subtype=\"2\"");
    EXPECT_TRUE(marks.button->blinking()) << "the subtype is the initial state's number";
    // Leaves the initial state first; without this the last check would hold even if the new
    // participant did nothing.
    marks.screen.give({u"info", u"zav_send_marks", u"1"});
    marks.screen.give({u"info", u"zav_participant", u"Anna"});
    EXPECT_TRUE(marks.button->blinking());

    // The connection does not belong to a participant.
    TypedButton calc(u"type=\"zav_connection_calc\" text=\"CALC\"");
    calc.screen.give({u"info", u"zav_connection_calc", u"1"});
    calc.screen.give({u"info", u"zav_participant", u"Anna"});
    EXPECT_TRUE(calc.button->connected());
}

TEST(ScoreButtonRelease, SendsItsCommandToTheRoot)
{
    struct Row {
        const char* name;
        const char16_t* attributes;
        Sent sent;
    };
    // The words of cmd become the command and its arguments, and the subtype is added as the last
    // one: zav_message_send expert with H gives zav_message_send|expert|H. Without cmd the type
    // takes its place. The connection button has been given no info, which counts as down, so it
    // may send.
    const Row rows[] = {
        {"command and subtype", u"type=\"zav_help\" cmd=\"zav_message_send expert\" subtype=\"H\"",
         {u"zav_message_send|expert|H"}},
        {"type as command", u"type=\"zav_element_next\"", {u"zav_element_next"}},
        {"type and subtype", u"type=\"zav_send_marks\" subtype=\"1\"", {u"zav_send_marks|1"}},
        {"connection down", u"type=\"zav_connection_calc\" cmd=\"reconnect calc\"", {u"reconnect|calc"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TypedButton b(r.attributes);
        b.tap();
        // The whole list is compared, so a second command from the same tap would fail too.
        EXPECT_EQ(b.screen.takeSent(), r.sent);
    }
}

TEST(ScoreButtonRelease, NothingWhileTheConnectionIsUpOrWithoutPress)
{
    TypedButton b(u"type=\"zav_connection_calc\" cmd=\"reconnect calc\" text=\"CALC\"");
    // The same button sends its command while the connection is down, so the silence below comes
    // from this info.
    b.screen.give({u"info", u"zav_connection_calc", u"1"});
    b.tap();
    EXPECT_TRUE(b.screen.takeSent().empty());

    TypedButton c(u"type=\"zav_help\"");
    // Starts 10 pixels left of the button and ends on it. A release counts only if the press was
    // on the button as well.
    vtest::press(c.screen.at(c.button->left - 10, c.button->top + 10));
    vtest::release(c.screen.at(c.button->left + 10, c.button->top + 10));
    EXPECT_TRUE(c.screen.takeSent().empty());
}

TEST(ScoreButtonFaces, HeldFaceWhilePressed)
{
    // The cmd replaces the type as the command to be sent, so the release below does not ask for
    // the next element.
    TypedButton b(u"type=\"zav_element_next\" cmd=\"noop\"");
    const int x = b.button->left + 3;
    const int y = b.button->top + 5;
    // Comparing with the button's own face instead of a fixed colour keeps the test valid if the
    // shading changes.
    EXPECT_EQ(vtest::rgbAt(b.screen.picture(), x, y), vtest::rgbAt(b.button->face(0), 3, 5));
    vtest::press(b.screen.at(b.button->left + 20, b.button->top + 20));
    EXPECT_EQ(vtest::rgbAt(b.screen.picture(), x, y), vtest::rgbAt(b.button->face(1), 3, 5));
    vtest::release(b.screen.at(b.button->left + 20, b.button->top + 20));
    EXPECT_EQ(vtest::rgbAt(b.screen.picture(), x, y), vtest::rgbAt(b.button->face(0), 3, 5));
}
