#pragma once

#include "kelvo/scoring/uiScoreKeypad.h"

// The element keypad with the further keys "V1", "V2" and "e": the numbered block follows the
// family key directly, without centring.
class uiScoreElement2 : public uiScoreKeypad {
public:
    // Attaches itself to `parent` (not owned; may be null).
    uiScoreElement2(uiObject* parent, const char16_t* attributes);

    const char16_t* className() const override { return u"uiScoreElement2"; }
    // Its keys send commands; it takes none.
    const uiCmdList* commandsTaken() const override { return ownNames<uiScoreElement2>(noCommands()); }
    bool isA(const char16_t* name) const override;

protected:
    const char16_t* layoutLetters() const override;
    int slotCount(const Design& d) const override;
    int blockCount(const Design& d) const override;
    bool pairsNarrowFamily() const override { return false; }
    void layoutRow(const Design& d) override;
};
