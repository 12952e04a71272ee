// The grid's layout, faces and painting, and its touches.

#include "kelvo/scoring/uiScoreElements.h"

#include "framework/win/vPainter.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiFonts.h"
#include "kelvo/scoring/internal/widgets.h"
#include "platform/gdi/text.h"

#include <algorithm>
#include <iterator>

using kelvo::internal::toInt32;
using vcore::str;

namespace {

// Used when "fontsize" is missing or 0.
constexpr double kDefaultFontShare = 0.63;
constexpr uint32_t kSecondHalfColor = 0x257299;

// The values index the second dimension of _faces, so they must keep the order of the looks in
// layout.
enum Face { Normal = 0, Selected = 1, Highlighted = 2, SecondHalf = 3 };

} // namespace

void uiScoreElements::resized(bool sizeChanged)
{
    uiObject::resized(sizeChanged);
    if (sizeChanged)
        layout();
}

// With 5 columns, 10 rows and a grid of 600 by 400, rows are 40 high, the narrow columns 38 wide,
// and the code column gets the remaining 599 - 152 = 447.
void uiScoreElements::layout()
{
    const int rows = visibleRows();
    const int cols = visibleCols();
    // One pixel is held back because each face is made a pixel wider than its column; the last
    // face then still ends inside the grid.
    const int w = right - left - 1;
    const int h = bottom - top;
    _rowHeight = rows > 0 ? h / rows : 0;
    // Columns not shown must be 0, since the code column's width is worked out from all the
    // others.
    std::fill(std::begin(_colWidth), std::end(_colWidth), 0);
    // Too low a grid has no rows to show or touch.
    if (_rowHeight < 1 || cols < 1) {
        _rowHeight = 0;
        return;
    }
    const int narrow = _rowHeight * 95 / 100;
    _colWidth[0] = narrow;
    // As the last of three columns the markers get double width; with more columns they are as
    // narrow as the rest.
    if (cols >= 3)
        _colWidth[2] = cols == 3 ? 2 * narrow : narrow;
    if (cols >= 4)
        _colWidth[3] = narrow;
    if (cols >= 5)
        _colWidth[4] = narrow;
    if (cols >= 2)
        _colWidth[1] = std::max(0, w - (_colWidth[0] + _colWidth[2] + _colWidth[3] + _colWidth[4]));

    const uint32_t color = static_cast<uint32_t>(attrInt(u"color"));
    const uint32_t textColor = static_cast<uint32_t>(attrInt(u"textcolor"));
    for (int c = 0; c < cols; ++c) {
        // The extra pixel reaches under the next column, which paint draws afterwards.
        const int fw = _colWidth[c] + 1;
        // The number column is flat; the others shade from the top.
        const float shadeFrom = c == 0 ? 90.0f : 110.0f;
        const float deepFrom = c == 0 ? 100.0f : 80.0f;
        // The code and grade columns are highlighted in yellow, the others in red.
        const uint32_t highlight = c == 1 || c == 3 ? 0xE0E000 : 0xE00000;
        struct Look {
            uint32_t color;
            float from;
            float to;
            int flags;
        };
        const Look looks[4] = {
            {color, shadeFrom, 90.0f, 0x21},
            {textColor, deepFrom, 100.0f, 0x21},
            {highlight, deepFrom, 100.0f, 0x30},
            {kSecondHalfColor, shadeFrom, 90.0f, 0x21},
        };
        for (int f = 0; f < 4; ++f) {
            vwin::vPixmap& face = _faces[c][f];
            // If a face cannot be created, paint leaves it out and still writes the cell's text.
            if (face.create(fw, _rowHeight, 32))
                face.drawGradient(0, 0, fw, _rowHeight, looks[f].color, looks[f].from, looks[f].to, looks[f].flags);
        }
    }
}

// The row must lie within the table. Each column has its own order of precedence, and the first
// state that matches decides both face and text colour.
void uiScoreElements::cellLook(int row, int col, int& face, uint32_t& textColor) const
{
    const uint32_t c = static_cast<uint32_t>(attrInt(u"color"));
    const uint32_t t = static_cast<uint32_t>(attrInt(u"textcolor"));
    const int flags = _flags[row];
    const bool selected = row == _selected;
    switch (col) {
    case 0:
        // A review request outranks everything else in the number column, the selection included.
        if (flags & kReview) {
            face = Highlighted;
            textColor = 0xFFFFFF;
            return;
        }
        // A station that is both judge and referee is treated as a referee. One that is neither
        // shows the selection here.
        textColor = t;
        // Judges follow the selection by the code column; the referee sees the halves.
        if (_judge && !_referee)
            face = Normal;
        else if (_referee)
            face = _secondHalf[row] ? SecondHalf : Normal;
        else
            face = selected ? Selected : Normal;
        return;
    case 1:
        // Such a row stands out by yellow text until it is selected, then by the highlighted face.
        if (flags & kAttention) {
            face = selected ? Highlighted : Normal;
            textColor = selected ? c : 0xFFFF00;
        } else {
            face = selected ? Selected : Normal;
            textColor = selected ? c : t;
        }
        return;
    case 2:
        if (flags & (kMarkers | kNotValid)) {
            face = Highlighted;
            textColor = t;
        } else {
            face = selected ? Selected : Normal;
            textColor = selected ? c : t;
        }
        return;
    case 3:
        // The grade column is drawn the other way round: it wears the selected look normally and
        // the normal look when its row is selected.
        face = selected ? Normal : Selected;
        textColor = selected ? t : c;
        return;
    default:
        if (flags & kLiftDeduction) {
            face = Highlighted;
            textColor = t;
        } else {
            face = selected ? Selected : Normal;
            textColor = selected ? c : t;
        }
        return;
    }
}

int uiScoreElements::paint(vwin::vPainter& painter)
{
    const int rows = visibleRows();
    const int cols = visibleCols();
    // The height is 0 until layout finds room for the rows, and then only the base class paints.
    if (_rowHeight >= 1) {
        double share = kelvo::internal::attrReal(*this, u"fontsize");
        if (share == 0)
            share = kDefaultFontShare;
        for (int r = 0; r < rows; ++r) {
            const int y = top + r * _rowHeight;
            int x = left;
            for (int c = 0; c < cols; ++c) {
                int face = Normal;
                uint32_t textColor = 0;
                cellLook(r, c, face, textColor);
                const vwin::vPixmap& picture = _faces[c][face];
                if (picture.pixels()) {
                    const BITMAPINFOHEADER& size = picture.bitmapInfo().bmiHeader;
                    painter.blit(x, y, size.biWidth, size.biHeight, picture, 0, 0);
                }
                const str* text = &_cells[r][c];
                static const str notValid(u"NV");
                static const str deduction(u"DED");
                // "NV" appears only where no markers are to be shown; markers take precedence,
                // though the cell is highlighted either way.
                if (c == 2 && !text->len() && (_flags[r] & kNotValid))
                    text = &notValid;
                else if (c == 4)
                    text = (_flags[r] & kLiftDeduction) ? &deduction : &_cells[r][c];
                vwin::vRect box(x, y, _colWidth[c], _rowHeight);
                // Keeps the text two pixels clear of the cell's edges; the face above fills the
                // cell completely.
                box.shrink(2);
                painter.setColor(textColor);
                uiDrawTextScaled(painter, box, c == 0 ? DT_RIGHT | DT_VCENTER : DT_CENTER | DT_VCENTER,
                                 text->getWCStr(), share);
                x += _colWidth[c];
            }
        }
    }
    // Painted last, so whatever the base class draws lies over the grid.
    return uiObject::paint(painter);
}

bool uiScoreElements::onMouse(float fx, float fy, int type, int)
{
    if (type != 2 || _rowHeight < 1)
        return false;
    const int cols = visibleCols();
    const int px = toInt32((right - left) * static_cast<double>(fx));
    int col = 0;
    // Walks over the right edges of the columns. With widths 38, 447, 38, 38, 38 a touch at 500
    // passes 38 and 485 and stops before 523, in column 2. The last column also takes anything
    // beyond its edge.
    for (int edge = _colWidth[0]; col < cols - 1 && px >= edge; edge += _colWidth[col])
        ++col;
    // Rows rarely fill the height exactly: 405 pixels with 10 rows of 40 leave a strip of 5 at the
    // bottom, and a touch there names no row.
    int row = toInt32((bottom - top) * static_cast<double>(fy) / _rowHeight);
    if (row < 0 || row >= visibleRows())
        row = -1;
    invalidate();
    // A second touch takes the mark away again. Codes without "Li" are left alone.
    if (row >= 0 && col == 4 && _cells[row][1].findStr(u"Li") >= 0)
        _flags[row] ^= kLiftDeduction;
    uiCmd clicked(str(u"zav_element_clicked"));
    // Rows are sent counting from 1. A touch outside the rows is still reported, as 0 with an
    // empty code.
    clicked.addArg(row + 1);
    clicked.addArg(row >= 0 ? _cells[row][1].getWCStr() : u"");
    clicked.addArg(attrInt(u"showelementpanel"));
    kelvo::internal::sendToRoot(*this, clicked);
    return true;
}
