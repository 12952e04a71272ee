#pragma once

#include "kelvo/scoring/uiScoreKeypad.h"

// The element keypad for jumps, spins and levels: the family key, optional "2p"/"3p", fall and
// combination keys, the grey editing keys on the right, and the numbered block (with "L=B")
// centred in the space left over.
class uiScoreElement : public uiScoreKeypad {
public:
    // Attaches itself to `parent` (not owned; may be null).
    uiScoreElement(uiObject* parent, const char16_t* attributes);

    const char16_t* className() const override { return u"uiScoreElement"; }
    // Its keys send commands; it takes none.
    const uiCmdList* commandsTaken() const override { return ownNames<uiScoreElement>(noCommands()); }
    bool isA(const char16_t* name) const override;

protected:
    const char16_t* layoutLetters() const override;
    int slotCount(const Design& d) const override;
    int blockCount(const Design& d) const override;
    bool pairsNarrowFamily() const override { return true; }
    void layoutRow(const Design& d) override;
};
