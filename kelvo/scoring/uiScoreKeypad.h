#pragma once

#include "framework/core/str.h"
#include "framework/win/vPixmap.h"
#include "kelvo/app/uiObject.h"

#include <cstdint>
#include <memory>
#include <vector>

// One key of an element keypad: the code it sends, its caption ("|" breaks the line), its box as
// fractions of the keypad and in window pixels, and its two faces, drawn when the key is first
// painted at its size.
struct uiScoreKey {
    bool dirty = false;
    vcore::str code;
    vcore::str caption;
    bool held = false;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    // Normal face; the held face swaps the two.
    uint32_t textColor = 0;
    uint32_t background = 0;
    vwin::vPixmap faces[2];
    bool drawn = false;
    // The keypad's height when the key was placed at its size: it sizes the caption.
    bool placed = false;
    int keypadHeight = 0;
};

// The common part of the one-row element keypads: the keys a "layout" text switches on, their
// faces, painting and touches. A release on a key sends "zav_element_create" (family, key code)
// to the controller, which applies the code to the current element; the keypad builds no code
// itself. The two keypads differ only in their keys and in how the row is laid out
// (uiScoreElement, uiScoreElement2).
//
// Layout attributes: "layout" (letters switching keys on, and the number of numbered keys),
// "text" (caption of the family key; "X word" gives a prefix key X), "type" ("turns": turn keys
// and a label), "color", "textcolor", "bgcolor", "elem" (the family; empty: keys send nothing),
// "extra" (placed before the key code).
class uiScoreKeypad : public uiObject {
public:
    // Attaches itself to `parent` (not owned; may be null).
    uiScoreKeypad(uiObject* parent, const char16_t* attributes);
    ~uiScoreKeypad() override;

    // At "builded" the keys are made anew from the attributes as they stand.
    void update(const uiUpdate& u) override;
    int paint(vwin::vPainter& painter) override;
    // Events after a press: the key under a held button is shown held, and a release on a key
    // sends its code. False for events that no press on this keypad began.
    bool onMouse(float fx, float fy, int type, int buttons) override;
    // A new size redraws the background; the keys follow every size change and move.
    void resized(bool sizeChanged) override;
    void close() override;

    int keyCount() const { return static_cast<int>(_keys.size()); }
    // Null outside 0 to keyCount() - 1.
    const uiScoreKey* key(int i) const;
    // The first key with that code, or null.
    const uiScoreKey* keyWithCode(const char16_t* code) const;
    // The label area as fractions of the width; left -1 and width 0 without one.
    float labelLeft() const { return _labelLeft; }
    float labelWidth() const { return _labelWidth; }
    // Drawn when first asked for after a change: a keypad never shown keeps no picture.
    const vwin::vPixmap& backBuffer() const;

    // More numbered keys than this never fit a row: each would be narrower than the gap.
    static constexpr int kMaxNumbered = 100;

protected:
    // What the "layout" and "text" attributes ask for.
    struct Design {
        bool label = false;   // T, L
        bool fall = false;    // F
        bool fxLeft = false;  // "fx": F and C on the left
        bool combo = false;   // C
        bool del = false;     // D
        bool add = false;     // A
        bool yesNo = false;   // Y: T, NO, YES
        bool levelB = false;  // B, 0
        bool levelEq = false; // Z
        bool slotN = false;   // N
        bool slotX = false;   // X
        bool slotG = false;   // G
        bool pairs = false;   // P: 2p, 3p
        bool vKeys = false;   // V (second keypad only)
        bool edge = false;    // E (second keypad only)
        bool digitOneToFive = false;
        int numbered = 0;
        bool turns = false;
        vcore::str prefix;
        vcore::str family;
    };

    // The letters this keypad knows; the rest of "layout" is the number of numbered keys.
    virtual const char16_t* layoutLetters() const = 0;
    // K: the unit slots of the row. M: the keys of the numbered block.
    virtual int slotCount(const Design& d) const = 0;
    virtual int blockCount(const Design& d) const = 0;
    // Whether "2p" and "3p" narrow the family key by their two slots.
    virtual bool pairsNarrowFamily() const = 0;
    // Adds the keys after the family key, placed, in order.
    virtual void layoutRow(const Design& d) = 0;

    // The row's geometry as both keypads share it.
    struct Row {
        double unit = 0;   // U: the width of a unit slot, gap included
        double family = 0; // W1
        double labelWidth = 0;
        double x = 0;      // next place on the left
        double r = 1.0;    // right edge of the free part
    };
    // The widths of the row (the family key not yet narrowed for pairs).
    Row rowWidths(const Design& d) const;
    // The whole common part: widths, the prefix and the family key; x stands after the family.
    Row beginRow(const Design& d);

    enum class Look { Attribute, Grey, Level };
    // A key of `width` at x (the gap taken off).
    void addKey(double x, double width, const char16_t* code, const char16_t* caption, Look look);
    void addLeft(Row& row, const char16_t* code, const char16_t* caption, Look look);
    void addRight(Row& row, const char16_t* code, const char16_t* caption, Look look);
    // "F" and "C" with their empty slots beside them: on the left after the family key with
    // "fx", else from the right edge.
    void addFallAndCombination(Row& row, const Design& d);
    // "DEL", "ADD", "T", "NO", "YES" and "L=", from the right.
    void addEditingKeys(Row& row, const Design& d);
    // The numbered keys 1 to n.
    void addNumbered(Row& row, const Design& d);
    void setLabel(double left, double width);

private:
    Design readDesign() const;
    void rebuildKeys();
    void drawLabel(int w, int h) const;
    void placeKeys();
    static void drawKeyFaces(uiScoreKey& k);
    void sendKey(const uiScoreKey& k);

    mutable vwin::vPixmap _backBuffer;
    mutable bool _backBufferDrawn = false;
    std::vector<std::unique_ptr<uiScoreKey>> _keys;
    float _labelLeft = -1.0f;
    float _labelWidth = 0.0f;
};
