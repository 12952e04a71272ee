#pragma once

#include "framework/core/str.h"
#include "kelvo/app/uiObject.h"

class KelvoDeduction;

// The deductions of the layout, one KelvoDeduction child each. It follows the station's role,
// the discipline and the segment from the controller's infos, answers which deductions are
// defined for the competition and which of them this station may enter, and applies and sends
// a change. Whenever what the deductions panel shows may have changed, the root of the layout is
// told "deductions_updated" after the current command.
//
// The children are taken in order; a walk ends at the first child that is no layout object (a
// plain data element) and passes over layout objects that are no deduction.
class KelvoDeductions : public uiObject {
public:
    // Attaches itself to `parent` (not owned; may be null).
    KelvoDeductions(uiObject* parent, const char16_t* attributes);

    // Follows the infos "zav_type", "zav_category" and "zav_segment"; offers every command to the
    // children and answers what that offering answers.
    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    const char16_t* className() const override { return u"KelvoDeductions"; }
    bool isA(const char16_t* name) const override;

    // The deductions with a rights entry for the discipline and segment; n counts from 0. Null
    // when there is no n-th one.
    int countDefined();
    KelvoDeduction* definedAt(int n);
    // Those of them that this station's role may enter.
    int countAllowed();
    KelvoDeduction* allowedAt(int n);
    // The first deduction this station may enter whose number is `index`, or null.
    KelvoDeduction* allowedByIndex(int index);
    // Applies `command` to every deduction numbered `index`: "clear", "inc" (one point more
    // deducted), "dec" (one point less, never above 0), any case, or else the new value itself.
    // The first changed deduction with a rights entry sends "zav_deduction_set", or
    // "zav_deduction_majority" when the judges decide it, to the root of the layout. True when a
    // command was sent.
    bool change(int index, const char16_t* command);

    // "E" expert, "R" referee, "J" judge; empty until the first "zav_type".
    vcore::str role;
    // "S", "P", "D" or "Y"; empty until the first "zav_category".
    vcore::str discipline;
    // The segment's name from its "free", "short" or "pattern" on, or the whole name.
    vcore::str segment;

private:
    // Calls visit(deduction) for each deduction child by the walk rule until it answers true;
    // answers the deduction it stopped at, or null.
    template <typename Visit>
    KelvoDeduction* walk(Visit&& visit);
    // Updates role, discipline or segment; true for the infos the panel redraws on.
    bool follow(const uiCmd& cmd);
};
