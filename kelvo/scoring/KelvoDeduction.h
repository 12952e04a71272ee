#pragma once

#include "framework/core/alist.h"
#include "framework/core/str.h"
#include "kelvo/app/uiObject.h"

// One deduction as the layout describes it: its number ("index"), its current value ("value"),
// the values offered ("values", separated by ";") and who may enter it ("user").
//
// "user" holds rights entries separated by ";", tested in order, the first that fits winning:
// "=rights" fits everywhere, "D=rights" the discipline whose first letter is D, "DS=rights" the
// discipline D in the segment whose first letter is S. The letters are written in upper case.
// The rights are role letters: "E" expert, "R" referee, "J" judges; a deduction the judges may
// enter is decided by their majority. So "SS=JR;=R" lets the judges and the referee enter it in
// singles short programs and only the referee elsewhere.
//
// The value starts at "0", follows the "zav_deduction" infos for its number and goes back to
// "0" at every new participant.
class KelvoDeduction : public uiObject {
public:
    // Attaches itself to `parent` (not owned; may be null).
    KelvoDeduction(uiObject* parent, const char16_t* attributes);
    ~KelvoDeduction() override;

    // Observes the infos "zav_deduction" and "zav_participant"; answers what the base offering
    // answers, so it never consumes a command.
    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    // At "builded", reads the rights entries and the values offered again.
    void update(const uiUpdate& u) override;
    const char16_t* className() const override { return u"KelvoDeduction"; }
    bool isA(const char16_t* name) const override;

    // The rights of the first entry that fits the discipline and segment texts; false when none
    // fits (then `out` is unchanged).
    bool rightsFor(const char16_t* discipline, const char16_t* segment, vcore::str& out) const;
    // An entry fits and the role letter is among its rights.
    bool allows(const char16_t* discipline, const char16_t* segment, const char16_t* role) const;
    // The deduction number from "index"; 0 when it is missing or no number.
    int index() const;

    // The entries of "user", in order, without empty ones. Owned.
    vcore::alist<vcore::str> users{256, true};
    // The entries of "values" in reverse order, without empty ones. Owned.
    vcore::alist<vcore::str> offeredValues{256, true};
};
