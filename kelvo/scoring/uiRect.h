#pragma once

// A box in four doubles, laid out as a layout object's geometry: the deductions panel keeps one
// per row.
struct uiRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    void clear() { x = y = width = height = 0; }
};
