#pragma once

#include "framework/core/str.h"
#include "framework/win/vPixmap.h"
#include "kelvo/app/uiObject.h"

#include <cstdint>

// The table of the current participant's elements: per row the number, the code, the markers,
// the grade and a lift-deduction mark, filled from the judging messages the station receives.
// A touch on a row selects that element for scoring; on a judge's station a new or changed
// element selects itself, unless the marks are locked.
//
// Layout attributes: "rows", "cols" (how many are shown; 0 or missing: nothing), "color",
// "textcolor", "fontsize" (text height as a fraction of the row height; 0: 0.63) and
// "showelementpanel" (passed on with a touch).
class uiScoreElements : public uiObject {
public:
    static constexpr int kRows = 20;
    static constexpr int kCols = 5;
    // Row flags.
    static constexpr int kReview = 1;
    static constexpr int kMarkers = 2;
    static constexpr int kAttention = 4;
    static constexpr int kNotValid = 8;
    static constexpr int kLiftDeduction = 16;

    // Attaches itself to `parent` (not owned; may be null).
    uiScoreElements(uiObject* parent, const char16_t* attributes);
    ~uiScoreElements() override;

    // Follows the element messages, the selection, the role and new participants; every command
    // then goes on to the children.
    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    int paint(vwin::vPainter& painter) override;
    // A press on the grid sends "zav_element_clicked"; in the last column it also marks a lift
    // for a deduction.
    bool onMouse(float fx, float fy, int type, int buttons) override;
    // A new size lays out the rows and columns again.
    void resized(bool sizeChanged) override;
    const char16_t* className() const override { return u"uiScoreElements"; }
    bool isA(const char16_t* name) const override;

    // Row and column from 0; empty outside the table.
    const vcore::str& cell(int row, int col) const;
    int rowFlags(int row) const;
    bool secondHalf(int row) const;
    int selectedRow() const { return _selected; }
    int rowHeight() const { return _rowHeight; }
    int columnWidth(int col) const { return col >= 0 && col < kCols ? _colWidth[col] : 0; }
    bool judge() const { return _judge; }
    bool referee() const { return _referee; }
    bool marksLocked() const { return _locked; }
    int firstOfSecondHalf() const { return _firstSecondHalf; }

private:
    void reset();
    void message(const uiCmd& cmd);
    void info(const uiCmd& cmd);
    void select(int number);
    // n counts from 1.
    void setRowCode(int n, const vcore::str& code, bool secondHalf);
    void setMarkers(int n, const vcore::str& markers);
    void halfTime();
    bool ask(const char16_t* name, const char16_t* arg);
    int visibleRows() const;
    int visibleCols() const;
    void layout();
    // Which face and text colour a cell takes, by its row's state.
    void cellLook(int row, int col, int& face, uint32_t& textColor) const;

    int _rowHeight = 0;
    int _colWidth[kCols] = {0, 0, 0, 0, 0};
    int _selected = -1;
    vcore::str _cells[kRows][kCols];
    int _flags[kRows] = {};
    bool _secondHalf[kRows] = {};
    vwin::vPixmap _faces[kCols][4];
    bool _judge = false;
    bool _referee = false;
    bool _locked = false;
    bool _halfTimeSeen = false;
    int _lastElement = 0;
    int _firstSecondHalf = 0;
};
