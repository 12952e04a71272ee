#pragma once

// What one edit control holds, shared by its editing (edit.cpp) and its painting (editPaint.cpp).
// The state lives in the control's extra window bytes from WM_NCCREATE to WM_NCDESTROY and is
// touched only on the control's thread.

#include "platform/types.h"

#include <string>
#include <vector>

namespace platform::user {

struct EditState {
    HWND window = nullptr;
    bool multiLine = false;
    std::u16string text;
    size_t anchor = 0; // where the selection started
    size_t caret = 0;  // its moving end, where the caret shows
    HFONT font = nullptr;
    int scrollX = 0;   // pixels of the text scrolled out on the left
    int firstLine = 0; // lines scrolled out at the top
    bool focused = false;
    bool selecting = false; // the left button is held since a press in the control

    size_t selStart() const { return anchor < caret ? anchor : caret; }
    size_t selEnd() const { return anchor < caret ? caret : anchor; }
};

// A line of the text: [begin, end) without its line break.
struct EditLine {
    size_t begin;
    size_t end;
};

// The lines of the text: one for a single-line control, else one per CR LF (or LF) ending.
std::vector<EditLine> editLines(const EditState& e);
// The line that holds the position.
size_t editLineOf(const std::vector<EditLine>& lines, size_t pos);

// Painting and measuring (editPaint.cpp), with the control's font on a context of the window.
void paintEdit(EditState& e);
int editLineHeight(const EditState& e);
// The x of the position within its line, from the line's start, in pixels.
int editTextX(const EditState& e, const EditLine& line, size_t pos);
// The position nearest to x (from the line's start) within the line.
size_t editPosAtX(const EditState& e, const EditLine& line, int x);
// Scrolls so that the caret shows.
void scrollEditToCaret(EditState& e);

constexpr int kEditMargin = 2; // pixels between the client edge and the text

} // namespace platform::user
