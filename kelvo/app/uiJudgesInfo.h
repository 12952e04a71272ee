#pragma once

#include "kelvo/app/uiObject.h"

// The panel's judges 1 to 13 as a row of numbered cells, coloured by the state each judge last
// reported ("zav_message" "F" judge state): green for 1, black for 0, yellow for any other. A new
// participant or "PC" clears them. A click on a judge's cell sends that judge's "YH" code to the
// expert station. Never consumes a command.
//
// Layout attributes: "type" (read, not acted on).
class uiJudgesInfo : public uiObject {
public:
    static constexpr int judges = 13;

    uiJudgesInfo(uiObject* parent, const char16_t* attributes);
    ~uiJudgesInfo() override;

    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    int paint(vwin::vPainter& painter) override;
    bool onMouse(float fx, float fy, int type, int buttons) override;
    const char16_t* className() const override { return u"uiJudgesInfo"; }
    bool isA(const char16_t* name) const override;

    // The state judge `number` (1 to 13) last reported; 0 for any other number.
    int state(int number) const;

private:
    void clearStates();

    int _states[judges] = {};
};
