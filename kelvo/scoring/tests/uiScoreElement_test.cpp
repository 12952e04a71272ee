/*
 * Checks the keypads that enter a scored element: which keys a layout text produces and where,
 * what a touch sends, and how the keys are drawn. Both kinds of keypad are handled through
 * uiScoreKeypad, and a test picks the kind by its element name. Key positions are expected as
 * fractions of the keypad's width, worked out from a unit U that the numbered and special keys
 * share. A numbered key's code, such as "L=2", is both the handle by which the tests find it and
 * the text it adds to the message.
 */
#include "kelvo/scoring/uiScoreElement.h"

#include "kelvo/app/tests/pixels.h"
#include "kelvo/scoring/tests/scoringScreen.h"
#include "kelvo/scoring/tests/text.h"
#include "kelvo/scoring/uiScoreElement2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using vtest::ScoringScreen;
using vtest::text;

namespace {

using Sent = std::vector<std::u16string>;

// A key as the layout puts it: code, caption, left edge and width as fractions of the keypad.
struct Key {
    const char16_t* code;
    const char16_t* caption;
    double x;
    double width;
};

// A keypad across the top of the screen, 801 x 61 pixels.
struct Keypad {
    // The extra attributes are appended to the common ones, so each test adds only its layout,
    // texts and colours.
    Keypad(const char16_t* element, const char16_t* extra)
    {
        std::u16string attributes = u"x=\"0\" y=\"0\" width=\"1\" height=\"0.1\" color=\"0x2060A0\" textcolor=\"0xFFFFFF\" ";
        attributes += extra;
        keypad = screen.add<uiScoreKeypad>(element, attributes.c_str());
        screen.complete();
    }
    // A touch in the middle of the key.
    void tap(const uiScoreKey& k) { screen.tap((k.left + k.right) / 2, (k.top + k.bottom) / 2); }
    // Finds a key by its code; the family key is the one with the empty code, unless the type is
    // turns, where its code is "T=0".
    const uiScoreKey& key(const char16_t* code) const
    {
        const uiScoreKey* k = keypad->keyWithCode(code);
        EXPECT_NE(k, nullptr) << vcore::str(code).getStr();
        // A missing key is already reported above. The static empty key gives the caller a valid
        // reference, so the test can run to its end.
        static const uiScoreKey none;
        return k ? *k : none;
    }

    ScoringScreen screen;
    uiScoreKeypad* keypad = nullptr;
};

void expectKeys(const uiScoreKeypad& keypad, const std::vector<Key>& keys)
{
    // Keys are compared by index, so the order in which the keypad makes them counts as well: keys
    // placed from the right come in that order, before the numbered ones.
    ASSERT_EQ(keypad.keyCount(), static_cast<int>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "key " << i);
        const uiScoreKey* k = keypad.key(static_cast<int>(i));
        EXPECT_EQ(text(k->code), keys[i].code);
        EXPECT_EQ(text(k->caption), keys[i].caption);
        EXPECT_NEAR(k->x, keys[i].x, 1e-9);
        EXPECT_NEAR(k->width, keys[i].width, 1e-9);
        EXPECT_DOUBLE_EQ(k->y, 0.05);
        EXPECT_DOUBLE_EQ(k->height, 0.9);
    }
}

} // namespace

TEST(ElementKeypadRow, KeysFromTheLayoutText)
{
    struct Row {
        const char* name;
        const char16_t* element;
        const char16_t* attributes;
        std::vector<Key> keys;
    };
    // Family key 0.45 wide for few slots: U = (1 - 0.46) / 3 = 0.18 for three numbered keys.
    const double u3 = 0.54 / 3;
    // With F, D, C and four numbered keys: K = 7, family 0.33, three gaps.
    const double u7 = (1 - (0.33 + 0.03)) / 7;
    // The seven units take 0.64 in all, which leaves 0.66 - 0.64 = 0.02 to the right of the
    // family. Half of it goes to the left of the levels, so they start at 0.35.
    const double x7 = 0.34 + ((1 - 3 * u7 - 0.34) - 4 * u7) / 2;
    // Each key is 0.01 narrower than its slot, which makes the gap. A unit is at most 0.2: two
    // numbered keys could have 0.54 / 2 = 0.27 each, are held at 0.2, and their block of 0.4 is
    // centred in the 0.54, starting at 0.46 + 0.07 = 0.53. With the pairs keys the levels stay at
    // 0.46; the two units of 0.18 are taken from the family key, which shrinks to 0.08.
    const Row rows[] = {
        {"three numbered keys fill the row", u"uiScoreElement", u"layout=\"3\" text=\"Lz\"",
         {{u"", u"Lz", 0.01, 0.44},
          {u"L=1", u"1", 0.46, u3 - 0.01},
          {u"L=2", u"2", 0.46 + u3, u3 - 0.01},
          {u"L=3", u"3", 0.46 + 2 * u3, u3 - 0.01}}},
        {"two numbered keys are centred at the widest unit", u"uiScoreElement", u"layout=\"2\" text=\"Lz\"",
         {{u"", u"Lz", 0.01, 0.44}, {u"L=1", u"1", 0.53, 0.19}, {u"L=2", u"2", 0.73, 0.19}}},
        {"a letter and a word give a prefix key", u"uiScoreElement", u"layout=\"1\" text=\"A Axel\"",
         {{u"", u"A", 0.01, 0.06}, {u"", u"Axel", 0.08, 0.49}, {u"L=1", u"1", 0.58 + (0.42 - 0.2) / 2, 0.19}}},
        {"yes and no keys from the right", u"uiScoreElement", u"layout=\"Y\" text=\"Rev\"",
         {{u"", u"Rev", 0.01, 0.44},
          {u"T", u"  T  ", 1 - u3, u3 - 0.01},
          {u"NO", u" No ", 1 - 2 * u3, u3 - 0.01},
          {u"YES", u"Yes", 1 - 3 * u3, u3 - 0.01}}},
        {"fall, delete and combination on the right, levels centred", u"uiScoreElement",
         u"layout=\"FDC4\" text=\"Sp\"",
         {{u"", u"Sp", 0.01, 0.32},
          {u"C", u"C", 1 - u7, u7 - 0.01},
          {u"F", u"F", 1 - 2 * u7, u7 - 0.01},
          {u"DEL", u"Del", 1 - 3 * u7, u7 - 0.01},
          {u"L=1", u"1", x7, u7 - 0.01},
          {u"L=2", u"2", x7 + u7, u7 - 0.01},
          {u"L=3", u"3", x7 + 2 * u7, u7 - 0.01},
          {u"L=4", u"4", x7 + 3 * u7, u7 - 0.01}}},
        {"pairs keys narrow the family key", u"uiScoreElement", u"layout=\"P3\" text=\"Tw\"",
         {{u"", u"Tw", 0.01, 0.45 - 2 * u3 - 0.01},
          {u"2p", u"2p", 0.46 - 2 * u3, u3 - 0.01},
          {u"3p", u"3p", 0.46 - u3, u3 - 0.01},
          {u"L=1", u"1", 0.46, u3 - 0.01},
          {u"L=2", u"2", 0.46 + u3, u3 - 0.01},
          {u"L=3", u"3", 0.46 + 2 * u3, u3 - 0.01}}},
        {"second keypad: levels follow the family, then V and e", u"uiScoreElement2",
         u"layout=\"FC2VE\" text=\"St\"",
         // K = 2 + C + F + 2V + E = 7; family 0.33, three gaps.
         {{u"", u"St", 0.01, 0.32},
          {u"C", u"C", 1 - u7, u7 - 0.01},
          {u"F", u"F", 1 - 2 * u7, u7 - 0.01},
          {u"L=1", u"1", 0.34, u7 - 0.01},
          {u"L=2", u"2", 0.34 + u7, u7 - 0.01},
          {u"V1", u"V1", 0.34 + 2 * u7, u7 - 0.01},
          {u"V2", u"V2", 0.34 + 3 * u7, u7 - 0.01},
          {u"e", u"e", 0.34 + 4 * u7, u7 - 0.01}}},
        {"fx: fall and combination after the family, with the slot beside the fall", u"uiScoreElement2",
         u"layout=\"fxC2\" text=\"St\"",
         // K = 2 + C + F = 4: U = (1 - 0.48) / 4 = 0.13.
         {{u"", u"St", 0.01, 0.44},
          {u"F", u"F", 0.46, 0.12},
          {u"C", u"C", 0.46 + 2 * 0.13, 0.12},
          {u"L=1", u"1", 0.46 + 3 * 0.13, 0.12},
          {u"L=2", u"2", 0.46 + 4 * 0.13, 0.12}}},
        {"turns: turn keys beside a label", u"uiScoreElement", u"layout=\"T2\" text=\"Tw\" type=\"turns\"",
         // Label 0.2, family 0.33: U = (1 - 0.54) / 2 = 0.23, held at 0.2; the block of 0.4 is
         // centred in the 0.46 right of the label.
         {{u"T=0", u"Tw", 0.01, 0.32}, {u"T=1", u"1", 0.54 + 0.03, 0.19}, {u"T=2", u"2", 0.54 + 0.23, 0.19}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Keypad k(r.element, r.attributes);
        ASSERT_NE(k.keypad, nullptr);
        expectKeys(*k.keypad, r.keys);
    }
}

TEST(ElementKeypadRow, LayoutWithoutDigitsHasNoNumberedKeys)
{
    // The text left after the letters begins with another character.
    Keypad k(u"uiScoreElement", u"layout=\"DY3\" text=\"x\"");
    EXPECT_EQ(k.keypad->keyWithCode(u"L=3"), nullptr);
    // The letter before the unreadable number still counts, so the delete key is there.
    EXPECT_NE(k.keypad->keyWithCode(u"DEL"), nullptr);
}

TEST(ElementKeypadRow, KeysOnlyWhereTheyFit)
{
    struct Row {
        const char* name;
        const char16_t* layout;
        int keys;
    };
    // With 65 keys the unit is 0.66 / 65, just above 0.0101, and with 66 it would be exactly the
    // gap of 0.01 and leave no key. The last row is the largest int, so adding further slots to it
    // as an int would overflow.
    const Row rows[] = {
        // No unit slots at all: the unit is the widest, and nothing divides by zero.
        {"no slots", u"", 1},
        {"only the pairs keys", u"P", 3},
        // A unit must stay wider than the gap: (1 - 0.34) / K > 0.01 for K up to 65.
        {"far too many numbered keys", u"99999", 1 + 65},
        {"more than ever fit", u"2147483647", 1 + 65},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::u16string attributes = u"text=\"Jump\" elem=\"J\" layout=\"";
        attributes += r.layout;
        attributes += u"\"";
        Keypad k(u"uiScoreElement", attributes.c_str());
        // The loop below needs the right count, and a mismatch ends the test at this row.
        ASSERT_EQ(k.keypad->keyCount(), r.keys);
        for (int i = 0; i < k.keypad->keyCount(); ++i) {
            const uiScoreKey* key = k.keypad->key(i);
            EXPECT_GT(std::abs(key->width), 0.0) << i;
            // The small tolerance allows for rounding when the last key ends right at the edge.
            EXPECT_LE(key->x + key->width, 1.0 + 1e-9) << i;
            EXPECT_FALSE(std::isnan(key->x)) << i;
        }
    }
}

TEST(ElementKeypadTouch, ReleaseOnAKeySendsTheFamilyAndItsCode)
{
    struct Row {
        const char* name;
        const char16_t* attributes;
        const char16_t* code;
        Sent sent;
    };
    // The message carries the family from elem, then the extra text and the key's code joined by
    // ";". The family key has no code of its own, so it sends the extra text alone, or an empty
    // last field when there is none.
    const Row rows[] = {
        {"level key", u"layout=\"D3\" text=\"Lz\" elem=\"3Lz\"", u"L=2", {u"zav_element_create|3Lz|L=2"}},
        {"after the extra text", u"layout=\"D3\" text=\"Lz\" elem=\"3Lz\" extra=\"<\"", u"L=2",
         {u"zav_element_create|3Lz|<;L=2"}},
        {"family key: the extra text alone", u"layout=\"D3\" text=\"Lz\" elem=\"3Lz\" extra=\"<\"", u"",
         {u"zav_element_create|3Lz|<"}},
        {"family key without extra", u"layout=\"D3\" text=\"Lz\" elem=\"3Lz\"", u"", {u"zav_element_create|3Lz|"}},
        {"delete", u"layout=\"D3\" text=\"Lz\" elem=\"3Lz\"", u"DEL", {u"zav_element_create|3Lz|DEL"}},
        {"turns", u"layout=\"T3\" text=\"Tw\" elem=\"SqTwW\" type=\"turns\"", u"T=3",
         {u"zav_element_create|SqTwW|T=3"}},
        {"no family: nothing", u"layout=\"D3\" text=\"Lz\"", u"L=1", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Keypad k(u"uiScoreElement", r.attributes);
        // Key boxes are in screen pixels, so the tap needs no offset of the keypad.
        k.tap(k.key(r.code));
        EXPECT_EQ(k.screen.takeSent(), r.sent);
    }
}

TEST(ElementKeypadTouch, HeldKeyFollowsThePointerAndShowsItsHeldFace)
{
    // No elem is given, so the test sees the held state change without a message being sent.
    Keypad k(u"uiScoreElement", u"layout=\"3\" text=\"Lz\"");
    const uiScoreKey& one = k.key(u"L=1");
    const uiScoreKey& two = k.key(u"L=2");
    const int y = (one.top + one.bottom) / 2;
    vtest::press(k.screen.at(one.left + 5, y));
    EXPECT_TRUE(one.held);
    const vwin::vPixmap held = k.screen.picture();
    // A face is a picture of the key alone, so the screen's row y is its row y - top.
    EXPECT_EQ(vtest::rgbAt(held, one.left + 2, y), vtest::rgbAt(one.faces[1], 2, y - one.top));
    // If both faces had the same colour here, the comparison above would prove nothing.
    EXPECT_NE(vtest::rgbAt(one.faces[0], 2, y - one.top), vtest::rgbAt(one.faces[1], 2, y - one.top));

    // Moving while pressed hands the held state over: the key that was left is let go and the one
    // under the pointer takes it.
    vtest::moveTo(k.screen.at(two.left + 5, y));
    EXPECT_FALSE(one.held);
    EXPECT_TRUE(two.held);
    vtest::release(k.screen.at(two.left + 5, y));
    EXPECT_FALSE(two.held);
    EXPECT_TRUE(k.screen.takeSent().empty()) << "no family: the keys only show their state";
    EXPECT_EQ(vtest::rgbAt(k.screen.picture(), two.left + 2, y), vtest::rgbAt(two.faces[0], 2, y - two.top));
}

TEST(ElementKeypadFaces, KeysTakeTheirColoursAndMoveWithTheKeypad)
{
    Keypad k(u"uiScoreElement2", u"layout=\"DZB2\" text=\"Sp\" bgcolor=\"0x101010\"");
    const vwin::vPixmap p = k.screen.picture();
    auto middle = [&](const uiScoreKey& key) {
        // Centred across the key but only three pixels below its top, to read the key's colour and
        // not its caption.
        return vtest::rgbAt(p, (key.left + key.right) / 2, key.top + 3);
    };
    const uint32_t del = middle(k.key(u"DEL"));
    EXPECT_EQ(vtest::red(del), vtest::blue(del)) << "grey editing keys";
    const uint32_t level = middle(k.key(u"L=1"));
    EXPECT_LT(vtest::red(level), 0x40) << "cyan level keys";
    EXPECT_GT(vtest::blue(level), 0xA0);
    const uint32_t family = middle(k.key(u""));
    EXPECT_GT(vtest::blue(family), vtest::red(family)) << "the family key in the layout's colour";

    // Moved down by 120 pixels: the keys go along with their faces.
    const int before = k.key(u"L=1").top;
    k.keypad->setAttr(u"y", u"0.2");
    // The attribute is only stored by setAttr; the test applies it with an update before it looks
    // at the keys again. 0.2 of 601 pixels is 120.2, cut to 120.
    k.keypad->update(uiUpdate());
    EXPECT_EQ(k.key(u"L=1").top, before + 120);
    EXPECT_EQ(vtest::rgbAt(k.screen.picture(), k.key(u"L=1").left + 3, k.key(u"L=1").top + 3),
              vtest::rgbAt(k.key(u"L=1").faces[0], 3, 3));
}

TEST(ElementKeypadFaces, TurnsLabelIsAShadowOnTheBackground)
{
    Keypad k(u"uiScoreElement", u"layout=\"T2\" text=\"Tw\" type=\"turns\" bgcolor=\"0x808080\"");
    ASSERT_GT(k.keypad->labelWidth(), 0.0f);
    // The shadow's left part, in the middle row, darkens the grey background.
    const int w = k.keypad->right - k.keypad->left;
    // labelLeft() is a fraction of the keypad's width, so it is scaled to pixels before the
    // keypad's own left edge is added.
    const int x = k.keypad->left + static_cast<int>(k.keypad->labelLeft() * w) + 2;
    const int y = k.keypad->top + (k.keypad->bottom - k.keypad->top) / 2;
    const vwin::vPixmap p = k.screen.picture();
    const uint32_t shadow = vtest::rgbAt(p, x, y);
    // The same column near the top edge lies outside the shadow and gives the background to
    // compare with.
    const uint32_t plain = vtest::rgbAt(p, x, k.keypad->top + 2);
    EXPECT_LT(vtest::green(shadow), vtest::green(plain) / 2);

    Keypad plainKeypad(u"uiScoreElement", u"layout=\"2\" text=\"Tw\"");
    // Without the turns type there is no label: its left edge reads -1, which no real position can
    // be, and its width 0.
    EXPECT_EQ(plainKeypad.keypad->labelLeft(), -1.0f);
    EXPECT_EQ(plainKeypad.keypad->labelWidth(), 0.0f);
}

TEST(ElementKeypadFaces, BuildedMakesTheKeysAnewAndCloseDropsThem)
{
    Keypad k(u"uiScoreElement", u"layout=\"3\" text=\"Lz\"");
    k.keypad->setAttr(u"layout", u"D5");
    // "builded" makes the keypad read its layout text again, which replaces the old set of keys.
    k.keypad->update(uiUpdate(u"builded"));
    // The family key, the delete key and five levels.
    EXPECT_EQ(k.keypad->keyCount(), 1 + 1 + 5);
    EXPECT_NE(k.keypad->keyWithCode(u"L=5"), nullptr);
    k.keypad->close();
    EXPECT_EQ(k.keypad->keyCount(), 0);
}
