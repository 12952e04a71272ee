#pragma once

#include "kelvo/app/uiTextBox.h"

// The scoring screen's text box: "HURRY UP!" while the referee asks the judges to hurry and
// their marks are not sent, the free messages sent to the station, and "Elements authorized"
// while the expert has authorised the elements. A new participant clears it.
class uiScoreTextBox : public uiTextBox {
public:
    uiScoreTextBox(uiObject* parent, const char16_t* attributes);
    ~uiScoreTextBox() override;

    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    const char16_t* className() const override { return u"uiScoreTextBox"; }
    // Not a "uiTextBox" for look-ups by class.
    bool isA(const char16_t* name) const override;
};
