#pragma once

#include "framework/core/str.h"
#include "framework/core/strtoken.h"
#include "framework/core/strtokens.h"

#include <cstdint>

// A text in the element notation, cut into parts at its separators. One type serves two uses:
// - an element code such as "3Lz+3T" or "2A+SEQ": separator "+", case kept (the default
//   constructor);
// - a rule or modifier list such as "T=3;L=4;V": separators ";" and ",", built from a key's rule
//   text by the list constructor, which upper-cases it. Modifier lists start empty and are
//   filled by addModifier, so their entries keep their case.
//
// The parts are views into the text: every operation that changes the text cuts it again before
// it returns. Change the text only through the operations here; a change through the base string
// leaves the parts stale.
//
// A part's name is its text before the first "+", "-" or "=" found at position 1 or later (the
// whole part without one); the text after that sign is the part's value.
class ZAVElementCode : public vcore::str {
public:
    // An empty element code (separator "+"), cut once: it holds one empty part.
    ZAVElementCode();
    // A rule or modifier list: the text upper-cased, separators ";" and ",".
    explicit ZAVElementCode(const char16_t* ruleText);
    ZAVElementCode(const ZAVElementCode& other);
    ZAVElementCode& operator=(const ZAVElementCode& other);
    // Takes `text` as the whole code (case kept) and cuts it again.
    ZAVElementCode& operator=(const char16_t* text);

    const vcore::strtokens_var& parts() const { return _parts; }

    // Empty text and no parts at all.
    void clear();
    // The code has no text.
    bool isEmpty() const { return len() == 0; }

    // A part's name equals `name` exactly.
    bool has(const char16_t* name) const;
    // The value of the first part that answers to `name`, read as a number (decimal, hexadecimal
    // after "0x"); 0 when none answers. A part answers when its text before its first sign (at
    // any position, position 0 included) equals as many leading characters of `name`, so "K=5"
    // answers to "KP"; a part without a sign answers when it equals `name` and is read whole.
    int value(const char16_t* name) const;
    // The text after the sign of the first part that answers to "L" (the part itself when it is
    // "L"); empty when none answers.
    vcore::str levelValue() const;
    // Appends ";" (unless the list is empty) and the modifier, case kept.
    void addModifier(const char16_t* modifier);

    // Applies an element key with its rule text: appends a part, replaces or deletes a matching
    // one, or sets a key point of the last "kp" part. With `searchAll` every part from the last
    // towards the first may be the one replaced, else only the last.
    void applyKey(const char16_t* keyCode, const char16_t* ruleText, bool searchAll);

    // Some part is `code` with its prefixes and marks.
    bool matchesAny(const char16_t* code) const;
    // Some part is a jump with an edge: Lz or F, also thrown, twisted or marked "e".
    bool isEdgeJump() const;
    // Some part is one of the pattern-dance sections.
    bool isPatternDanceElement() const;
    // From the end: the first part that is not "SEQ", "COMBO", "REP" or "TRANSITION"; -1 if none.
    int lastRealPart() const;
    // From the end: the first part that is one of the jumps (a key-point part counts); -1 if none.
    int lastJumpPart() const;
    // Drops the last part when it matches `word`; true when it did.
    bool removeTrailing(const char16_t* word);
    // Empties a code whose every part is "TRANSITION" (any case); true when it did.
    bool clearTransitions();

    // The mark toggles. Each acts on the last jump part (the feature marks on the last real
    // part), takes the marks off its end in its own order, decides its mark and puts the marks
    // back in its own order. `out` receives the mark's new state and is written only when the
    // part exists; the result is false when there is no such part.
    //
    // count 1 "<", 2 "<<"; with `toggle` the same count again clears it. Setting drops "q" and
    // "b". When nothing would change the code stays exactly as it was and the result is false.
    bool setUnderRotation(int count, bool toggle, int* out);
    bool toggleExclamation(int* out);
    // Takes a trailing "$" off; `out` is 1 when there was none.
    bool clearDollar(int* out);
    bool toggleQuarter(int* out);
    bool toggleBonus(int* out);
    // kind 0 "V", 1 "V1", 2 "V2": sets that variant unless it was there, dropping the others.
    bool setVMark(int kind);
    // kind 0 "b", 1 "b1", 2 "b2", 3 "b3": likewise.
    bool setBMark(int kind);
    bool toggleWrongEdge(bool* out);
    bool toggleWrongEdge2(bool* out);

    // Recognises `part` as `code` while peeling its marks and prefixes; on success `modifiers`
    // holds what was peeled ("q", "L=4", "T=3", "F", ...), on failure it is empty.
    static bool matchPart(const vcore::strtoken& part, const char16_t* code,
                          ZAVElementCode& modifiers);
    // Builds the part that key `keyCode` writes, from its rules and the modifiers peeled off the
    // part it replaces. Always true; `out` is empty for a DEL key.
    static bool composePart(vcore::str& out, const char16_t* keyCode, const ZAVElementCode& rules,
                            const ZAVElementCode& modifiers);

    // Helpers on one part's text; each changes `text` in place and answers whether it did.
    // A level 0 to 8 (or "B", level 0) last, or last but a "*".
    static bool stripLevel(vcore::str& text, int& level);
    static bool stripSuffix(vcore::str& text, const char16_t* suffix);
    // `letter` first, an upper-case letter second.
    static bool stripPrefixLetter(vcore::str& text, char16_t letter);
    // A count 1 to 8 first.
    static bool stripLeadingCount(vcore::str& text, int& count);
    // `mark` last, with at least one character before it.
    static bool stripTrailingMark(vcore::str& text, char16_t mark);

private:
    void split();
    vcore::str partText(int i) const;
    // All parts joined by "+", part `target` replaced by `replacement`; with `skipEmpty` the
    // empty pieces and their "+" are left out.
    void rebuild(int target, const vcore::str& replacement, bool skipEmpty);

    vcore::strtokens_var _parts;
};
