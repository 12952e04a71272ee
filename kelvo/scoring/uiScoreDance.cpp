/*
 * Turns the dance definition kept in the attributes into up to eight start buttons and into
 * settings for the keypads elsewhere in the layout. command() writes the attributes and refresh()
 * then works from them: layoutButtons() places and draws the buttons, setUpKeypads() hands texts
 * and codes to the keypads. A new size goes through layoutButtons() alone, as the keypads'
 * settings don't depend on it. Faces and title are drawn in advance, so paint() only copies them,
 * and onMouse() compares a touch with the pixel boxes that drawFaces() left.
 */
#include "kelvo/scoring/uiScoreDance.h"

#include "framework/core/alist.h"
#include "framework/core/strtokens.h"
#include "framework/win/vPainter.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiFonts.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/scoring/internal/widgets.h"
#include "platform/gdi/text.h"

#include <algorithm>
#include <cmath>

using kelvo::internal::attrStr;
using kelvo::internal::leadingNumber;
using kelvo::internal::sameText;
using kelvo::internal::toInt32;
using vcore::str;

namespace {

// "1st" to "6th" as the dances have them; higher numbers (hidden keypads, long lists of
// sections) simply take "th".
str ordinal(int n)
{
    static const char16_t* const names[] = {u"1st", u"2nd", u"3rd", u"4th", u"5th", u"6th"};
    if (n >= 1 && n <= 6)
        return str(names[n - 1]);
    str text;
    text.sprintf(u"%dth", n);
    return text;
}

// The sequences and sections of a definition "S" or "S,T"; sections stay 0 when not given.
void readCounts(const str& definition, int& sequences, int& sections)
{
    // Takes "3,2" apart as 3 sequences of 2 sections, and "4" as 4 sequences with sections 0. The
    // large count given to mid() stands for the rest of the text.
    const int comma = definition.findChar(u',');
    if (comma < 0) {
        sequences = leadingNumber(definition);
        sections = 0;
        return;
    }
    sequences = leadingNumber(str(definition.mid(0, comma)));
    sections = leadingNumber(str(definition.mid(comma + 1, 0x3fffffff)));
}

// The entries of a list definition ":a,b,c", empty ones included.
void listEntries(const str& definition, vcore::strtokens_var& entries, str& list)
{
    list = str(definition.mid(1, 0x3fffffff));
    entries.splitStr(list);
}

} // namespace

uiScoreDance::uiScoreDance(uiObject* parent, const char16_t* attributes) : uiObject(parent, attributes)
{
}

uiScoreDance::~uiScoreDance() = default;

bool uiScoreDance::isA(const char16_t* name) const
{
    return sameText(name, className()) || uiObject::isA(name);
}

bool uiScoreDance::command(uiCmd* cmd)
{
    if (handedOff(cmd))
        return true;
    if (cmd && cmd->is(uiCmds::info)) {
        const str& key = cmd->arg(0);
        if (sameText(key, u"zav_segment")) {
            setAttr(u"type", cmd->arg(2).getWCStr());
            refresh();
        } else if (sameText(key, u"zav_dance")) {
            // All three attributes are set before refresh() reads them. The name arrives split
            // into words from argument 3 on and is joined again with single spaces: "Golden",
            // "Waltz" gives "Golden Waltz". With no such argument it becomes empty.
            setAttr(u"elem", cmd->arg(1).getWCStr());
            setAttr(u"def", cmd->arg(2).getWCStr());
            str name;
            for (uint32_t i = 3; i < cmd->argCount(); ++i) {
                if (i > 3)
                    name += u" ";
                name += cmd->arg(i).getWCStr();
            }
            setAttr(u"dance", name.getWCStr());
            refresh();
        }
    }
    return uiObject::command(cmd);
}

const uiCmdList* uiScoreDance::commandsTaken() const
{
    static const uiCmdList taken{{uiCmds::info, u"zav_segment"},
                                 {uiCmds::info, u"zav_dance"}};
    return ownNames<uiScoreDance>(taken);
}

void uiScoreDance::resized(bool sizeChanged)
{
    uiObject::resized(sizeChanged);
    if (sizeChanged)
        layoutButtons();
}

void uiScoreDance::layoutButtons()
{
    const int w = kelvo::internal::addClamped(toInt32(width), 1);
    const int h = kelvo::internal::addClamped(toInt32(height), 1);
    // Starts from empty buttons, as a shorter definition fills fewer of them. The width of 0 makes
    // drawFaces() let go of an unused button's old faces, and no button stays held across a new
    // layout.
    pressed = false;
    for (Button& b : _buttons) {
        b.x = b.y = b.width = b.height = 0;
        b.left = b.top = b.right = b.bottom = 0;
        b.held = false;
        b.caption.clear();
        b.command.clear();
    }

    const str definition = attrStr(*this, u"def");
    const str family = attrStr(*this, u"elem");
    int made = 0;
    if (definition.len() && definition[0] == u':') {
        vcore::strtokens_var entries(u",");
        str list;
        listEntries(definition, entries, list);
        int n = 0;
        for (uint32_t i = 0; i < entries.count(); ++i)
            n += entries[static_cast<int>(i)].len() ? 1 : 0;
        // Four entries would get 0.2 each and are held to 0.15; eight get 0.1, so the last button
        // ends at 0.2 + 0.7 + 0.075 = 0.975 of the height. Filled entries past the eighth still
        // count for n, though they get no button.
        const double pitch = n > 0 ? std::min(0.8 / n, 0.15) : 0.15;
        // Empty entries are skipped, so the buttons keep the pitch without gaps.
        for (uint32_t i = 0; i < entries.count() && made < kButtons; ++i) {
            const str entry(entries[static_cast<int>(i)]);
            if (!entry.len())
                continue;
            Button& b = _buttons[made];
            b.caption = entry;
            b.command.sprintf(u"zav_element_createnext %s", entry.getWCStr());
            b.x = 0.2;
            b.y = 0.2 + made * pitch;
            b.width = 0.6;
            b.height = 0.75 * pitch;
            ++made;
        }
    } else {
        int sequences = 0;
        int sections = 0;
        readCounts(definition, sequences, sections);
        // A definition without sections still needs one column, or the inner loop would make no
        // button.
        if (sections == 0)
            sections = 1;
        const double pitch = sequences == 6 ? 0.12 : sequences == 5 ? 0.15 : 0.175;
        // Centres the columns: a button is 0.32 wide and the next one starts 0.4 further on. Two
        // sections give x0 = 0.14, so columns from 0.14 to 0.46 and from 0.54 to 0.86; one section
        // gives 0.34 to 0.66.
        const double x0 = (1 - ((sections - 1) * 0.4 + 0.32)) * 0.5;
        // Only the first eight buttons of a longer dance have a place.
        for (int i = 0; i < sequences && made < kButtons; ++i) {
            for (int j = 0; j < sections && made < kButtons; ++j) {
                Button& b = _buttons[made++];
                b.x = x0 + 0.4 * j;
                b.y = 0.2 + pitch * i;
                b.width = 0.32;
                b.height = 0.75 * pitch;
                if (sections < 2) {
                    b.caption.sprintf(u"%s Sequence", ordinal(i + 1).getWCStr());
                    b.command.sprintf(u"zav_element_createnext %s%dSq", family.getWCStr(), i + 1);
                } else {
                    b.caption.sprintf(u"%s Sequence\n  %s Section", ordinal(i + 1).getWCStr(),
                                      ordinal(j + 1).getWCStr());
                    // With the family "X", the second section of the first sequence sends
                    // "zav_element_createnext X1Sq2Se". setUpKeypads() builds its codes in the
                    // same form, so change both together.
                    b.command.sprintf(u"zav_element_createnext %s%dSq%dSe", family.getWCStr(), i + 1, j + 1);
                }
            }
        }
    }

    for (Button& b : _buttons)
        drawFaces(b, w, h);
    if (!_backBuffer.create(w, h, 32))
        return;
    _backBuffer.fill(static_cast<uint32_t>(attrInt(u"color")));
    _backBuffer.setColor(static_cast<uint32_t>(attrInt(u"textcolor")));
    const char16_t* dance = attrText(u"dance");
    // The title keeps to the band above the buttons, which begin at 0.2 of the height: in a panel
    // 400 high it has the rows 20 to 60, and the first button starts at 80.
    uiDrawText(_backBuffer, DT_CENTER | DT_VCENTER | DT_WORDBREAK, dance ? dance : u"", uiFontIndex((w + h) / 20),
               false, vwin::vRect(RECT{10, h / 20, w - 10, h / 20 + h / 10}));
}

void uiScoreDance::drawFaces(Button& b, int w, int h)
{
    b.left = toInt32(w * b.x);
    b.top = toInt32(h * b.y);
    // The size is converted by itself, not as a difference of two edges, so equal fractions give
    // equal pixels wherever the button stands. With w 500, x 0.2 and width 0.6 the box runs from
    // 100 to 400.
    b.right = b.left + toInt32(std::fabs(b.width) * w);
    b.bottom = b.top + toInt32(std::fabs(b.height) * h);
    if (b.right - b.left <= 0) {
        b.faces[0].done();
        b.faces[1].done();
        return;
    }
    const int fw = b.right - b.left;
    const int fh = b.bottom - b.top;
    const int font = uiFontIndex(toInt32((fw + fh) * 0.1));
    for (int f = 0; f < 2; ++f) {
        vwin::vPixmap& face = b.faces[f];
        if (!face.create(fw, fh, 32))
            continue;
        // Tells onMouse() that the button differs from what paint() last showed; paint() clears
        // it.
        b.dirty = true;
        face.drawGradient(0, 0, fw, fh, f == 0 ? 0xFFFFFF00 : 0xFF000000, f == 0 ? 110.0f : 90.0f,
                          f == 0 ? 90.0f : 110.0f, 0x102);
        face.setColor(f == 0 ? 0x000000 : 0xFFFF00);
        vwin::vRect inner(0, 0, fw, fh);
        inner.shrink(5);
        uiDrawText(face, DT_CENTER | DT_VCENTER | DT_WORDBREAK, b.caption.getWCStr(), font, false, inner);
    }
}

void uiScoreDance::refresh()
{
    layoutButtons();
    // Only this local copy is translated: "def" keeps "!AT", so the next segment can have it
    // translated afresh.
    str definition = attrStr(*this, u"def");
    // The ice dance test's two pattern dances: sections only outside the segment "d".
    if (definition == u"!AT") {
        const str type = attrStr(*this, u"type");
        definition = type.len() && type[0] == u'd' ? u"2" : u"2,2";
    }
    uiObject* top = rootObject();
    if (!top)
        top = this;
    const str dance = attrStr(*this, u"dance");
    vcore::alist<uiObject> names(16, false);
    top->findAll(names, u"pattern_name", u"");
    for (uint32_t i = 0; i < names.count(); ++i) {
        names[i]->setAttr(u"text", dance.getWCStr());
        names[i]->update(uiUpdate(u"builded"));
    }
    setUpKeypads(definition);
    invalidate();
}

void uiScoreDance::setUpKeypads(const str& definition)
{
    uiObject* top = rootObject();
    if (!top)
        top = this;
    const str family = attrStr(*this, u"elem");
    const bool isList = definition.len() && definition[0] == u':';
    vcore::strtokens_var entries(u",");
    str list;
    if (isList)
        listEntries(definition, entries, list);
    int sequences = 0;
    int sections = 0;
    if (!isList)
        readCounts(definition, sequences, sections);
    // i counts sequences and j sections, one step per keypad. "2,2" gives keypads 1 to 4 the codes
    // 1Sq1Se, 1Sq2Se, 2Sq1Se and 2Sq2Se after the family; at keypad 5 i is 2, so it and the rest
    // are hidden. "3" has sections 0, so j wraps at once and keypads 1 to 3 take 1Sq, 2Sq and 3Sq.
    int i = 0;
    int j = 0;
    for (int k = 1; k <= kButtons; ++k) {
        str show;
        str text;
        str elem;
        if (isList) {
            // An empty entry keeps its place here and hides its keypad, while layoutButtons()
            // closes the gap: ":a,,b" fills buttons 1 and 2 but shows keypads 1 and 3.
            elem = str(entries[k - 1]);
            text = elem;
            show = elem.len() ? u"1" : u"0";
        } else {
            show = i < sequences ? u"1" : u"0";
            if (sections > 1) {
                text.sprintf(u"%s Seq - %s Sec", ordinal(i + 1).getWCStr(), ordinal(j + 1).getWCStr());
                elem.sprintf(u"%s%dSq%dSe", family.getWCStr(), i + 1, j + 1);
            } else {
                text.sprintf(u"%s Sequence", ordinal(i + 1).getWCStr());
                elem.sprintf(u"%s%dSq", family.getWCStr(), i + 1);
            }
            // Section first; without sections every keypad is a sequence of its own.
            if (++j >= sections) {
                j = 0;
                ++i;
            }
        }
        str name;
        name.sprintf(u"pattern_sq%d", k);
        vcore::alist<uiObject> keypads(16, false);
        top->findAll(keypads, name.getWCStr(), u"uiScoreElement");
        for (uint32_t n = 0; n < keypads.count(); ++n) {
            uiObject* keypad = keypads[n];
            keypad->setAttr(u"show", show.getWCStr());
            keypad->setAttr(u"text", text.getWCStr());
            keypad->setAttr(u"elem", elem.getWCStr());
            keypad->update(uiUpdate(u"builded"));
        }
    }
}

int uiScoreDance::paint(vwin::vPainter& painter)
{
    if (_backBuffer.pixels()) {
        const BITMAPINFOHEADER& size = _backBuffer.bitmapInfo().bmiHeader;
        painter.blit(left, top, size.biWidth, size.biHeight, _backBuffer, 0, 0);
    }
    for (Button& b : _buttons) {
        const vwin::vPixmap& face = b.faces[b.held ? 1 : 0];
        if (face.pixels()) {
            const BITMAPINFOHEADER& size = face.bitmapInfo().bmiHeader;
            painter.blit(left + b.left, top + b.top, size.biWidth, size.biHeight, face, 0, 0);
        }
        b.dirty = false;
    }
    return uiObject::paint(painter);
}

bool uiScoreDance::onMouse(float fx, float fy, int type, int)
{
    if (type == 5)
        return false;
    if (type == 2)
        pressed = true;
    else if (type == 3)
        pressed = false;
    const int px = toInt32((right - left) * static_cast<double>(fx));
    const int py = toInt32((bottom - top) * static_cast<double>(fy));
    // Commands are taken first: one may set up the layout anew and change the buttons.
    str toSend[kButtons];
    int sends = 0;
    for (Button& b : _buttons) {
        // Only a press can hold a button, so any other event that gets this far lets go of it. The
        // width test keeps out empty buttons, whose box of zeros would otherwise take a press at
        // pixel 0, 0. The right and bottom edges count as inside.
        const bool held = type == 2 && b.right - b.left >= 1 && b.left <= px && px <= b.right && b.top <= py &&
                          py <= b.bottom;
        if (held != b.held) {
            b.held = held;
            b.dirty = true;
        }
        // Also sent when the button was still held from the press before. Each button adds one
        // entry at most, so toSend has room for all.
        if (held)
            toSend[sends++] = b.command;
    }
    for (int i = 0; i < sends; ++i)
        kelvo::internal::sendTextToRoot(*this, toSend[i]);
    // Checked after the commands, which may have laid out the buttons again; drawFaces() has then
    // marked the new ones dirty.
    for (const Button& b : _buttons) {
        if (b.dirty) {
            invalidate();
            return true;
        }
    }
    return false;
}
