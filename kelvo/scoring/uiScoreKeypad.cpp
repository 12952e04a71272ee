/*
 * Turns layout attributes into a single row of keys, paints them and sends a command when one is
 * released. A "builded" update reads the attributes into a Design, from which rowWidths shares out
 * the width and the subclass's layoutRow adds keys as fractions of the keypad. placeKeys then
 * converts those fractions to window pixels, so it has to run after a rebuild and after a resize
 * or move. Pictures are made lazily: placeKeys and resized only clear the drawn flags, and paint
 * fills in what is lacking. onMouse works on the fractions and passes the released key to sendKey.
 */
#include "kelvo/scoring/uiScoreKeypad.h"

#include "framework/win/vPainter.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiFonts.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/scoring/internal/widgets.h"
#include "platform/gdi/text.h"

#include <algorithm>
#include <cmath>

using kelvo::internal::attrStr;
using kelvo::internal::sameText;
using kelvo::internal::toInt32;
using vcore::str;

namespace {

// Every key stands in the middle nine tenths of the row, with a gap of 0.01 after it.
constexpr double kKeyTop = 0.05;
constexpr double kKeyHeight = 0.9;
constexpr double kGap = 0.01;
constexpr double kMaxUnit = 0.2;

bool hasAny(const str& text, const char16_t* letters)
{
    return text.findChar(letters) >= 0;
}

// Caption height as a share of the keypad's: smaller for longer captions.
double captionShare(const str& caption)
{
    const int bars = caption.countChar(u'|');
    if (bars >= 2 || caption.len() > 64)
        return 0.27;
    if (caption.len() > 2 || bars == 1)
        return 0.37;
    return 0.5;
}

} // namespace

// No keys exist yet. They depend on the virtual layoutRow, which a base constructor cannot reach
// in the derived class, so they wait for "builded".
uiScoreKeypad::uiScoreKeypad(uiObject* parent, const char16_t* attributes) : uiObject(parent, attributes)
{
}

uiScoreKeypad::~uiScoreKeypad() = default;

// The key stays owned by _keys: the pointer is dead after the next "builded" or close().
const uiScoreKey* uiScoreKeypad::key(int i) const
{
    return i >= 0 && i < keyCount() ? _keys[static_cast<size_t>(i)].get() : nullptr;
}

const uiScoreKey* uiScoreKeypad::keyWithCode(const char16_t* code) const
{
    for (const auto& k : _keys)
        if (k->code == code)
            return k.get();
    return nullptr;
}

void uiScoreKeypad::update(const uiUpdate& u)
{
    uiObject::update(u);
    if (u.compareI(u"builded") != 0)
        return;
    rebuildKeys();
    _backBufferDrawn = false;
    placeKeys();
}

void uiScoreKeypad::close()
{
    _keys.clear();
    uiObject::close();
}

uiScoreKeypad::Design uiScoreKeypad::readDesign() const
{
    Design d;
    const str layout = attrStr(*this, u"layout");
    d.label = hasAny(layout, u"TLtl");
    d.fall = hasAny(layout, u"Ff");
    // The letters overlap: "fx" also switches on fall and slotX, since its f and x are found by
    // those tests too.
    d.fxLeft = layout.findStr(u"fx") >= 0;
    d.combo = hasAny(layout, u"Cc");
    d.del = hasAny(layout, u"Dd");
    d.add = hasAny(layout, u"Aa");
    d.yesNo = hasAny(layout, u"Yy");
    d.levelB = hasAny(layout, u"Bb0");
    d.levelEq = hasAny(layout, u"Zz");
    d.slotN = hasAny(layout, u"Nn");
    d.slotX = hasAny(layout, u"Xx");
    d.slotG = hasAny(layout, u"Gg");
    d.pairs = hasAny(layout, u"Pp");
    d.vKeys = hasAny(layout, u"Vv");
    d.edge = hasAny(layout, u"Ee");
    d.digitOneToFive = hasAny(layout, u"12345");
    str rest(layout);
    rest.cleanStr(layoutLetters());
    // The clamp also bounds the trimming loop in rebuildKeys to kMaxNumbered rounds.
    d.numbered = std::clamp(kelvo::internal::leadingNumber(rest), 0, kMaxNumbered);
    d.turns = sameText(attrText(u"type"), u"turns");
    d.family = attrStr(*this, u"text");
    // "A Pass" gives the prefix "A" and the family "Pass". At least three characters are needed,
    // so that a family caption is left after the cut.
    if (d.family.len() >= 3 && d.family[1] == u' ') {
        d.prefix.setWStr(d.family.getWCStr(), 1);
        d.family.remove(0, 2);
    }
    return d;
}

uiScoreKeypad::Row uiScoreKeypad::rowWidths(const Design& d) const
{
    Row row;
    const int slots = slotCount(d);
    const int block = blockCount(d);
    const double prefix = d.prefix.len() ? 0.07 : 0.0;
    // A block of one key wins over the label and the slot count: the family key then takes half
    // the row.
    row.family = block == 1 ? 0.5 : (d.label || slots > 5) ? 0.33 : 0.45;
    row.labelWidth = d.label ? 0.2 : 0.0;
    const int gaps = d.fall || d.slotX ? 3 : 1;
    // Without unit slots the formula tends to its limit: the widest unit.
    row.unit = kMaxUnit;
    // The slots share what the label, prefix, family key and gaps leave. With 6 slots, a family of
    // 0.33, one gap and no label or prefix, a unit is 0.66 / 6 = 0.11; with 2 slots and a family
    // of 0.45 it would be 0.27 and is cut to 0.2.
    if (slots > 0)
        row.unit = std::min((1.0 - (row.labelWidth + prefix + row.family + kGap * gaps)) / slots, kMaxUnit);
    row.x = prefix + kGap;
    return row;
}

uiScoreKeypad::Row uiScoreKeypad::beginRow(const Design& d)
{
    Row row = rowWidths(d);
    // The family key gives up two units only after the unit was computed from its full width, so
    // the slots keep their size: 0.45 with a unit of 0.1 becomes 0.25.
    if (pairsNarrowFamily() && d.pairs)
        row.family -= 2 * row.unit;
    // The prefix key covers 0.01 to 0.07, and the family key starts at 0.08, where rowWidths put
    // row.x.
    if (d.prefix.len())
        addKey(0.01, 0.06 + kGap, u"", d.prefix.getWCStr(), Look::Attribute);
    addKey(row.x, row.family, d.turns ? u"T=0" : u"", d.family.getWCStr(), Look::Attribute);
    row.x += row.family;
    return row;
}

void uiScoreKeypad::rebuildKeys()
{
    _keys.clear();
    // Back to no label: one appears only if layoutRow calls setLabel again.
    setLabel(-1.0, 0.0);
    Design d = readDesign();
    // Numbered keys narrower than the gap between keys cannot be shown: they are left out.
    while (d.numbered > 0 && rowWidths(d).unit <= kGap)
        --d.numbered;
    layoutRow(d);
}

void uiScoreKeypad::setLabel(double leftEdge, double width)
{
    _labelLeft = static_cast<float>(leftEdge);
    _labelWidth = static_cast<float>(width);
}

void uiScoreKeypad::addKey(double x, double width, const char16_t* code, const char16_t* caption, Look look)
{
    auto k = std::make_unique<uiScoreKey>();
    k->code = code;
    k->caption = caption;
    k->x = x;
    k->y = kKeyTop;
    k->width = width - kGap;
    k->height = kKeyHeight;
    switch (look) {
    case Look::Attribute:
        k->textColor = static_cast<uint32_t>(attrInt(u"textcolor")) | 0xFF000000;
        k->background = static_cast<uint32_t>(attrInt(u"color")) | 0xFF000000;
        break;
    case Look::Grey:
        k->textColor = 0x000000;
        k->background = 0xC0C0C0;
        break;
    case Look::Level:
        k->textColor = 0x000000;
        k->background = 0x00F0F0;
        break;
    }
    _keys.push_back(std::move(k));
}

void uiScoreKeypad::addLeft(Row& row, const char16_t* code, const char16_t* caption, Look look)
{
    addKey(row.x, row.unit, code, caption, look);
    row.x += row.unit;
}

// Moves the edge first and then adds, the reverse of addLeft. With a unit of 0.1 the first key
// runs from 0.9 to 0.99, its gap lying at the right edge.
void uiScoreKeypad::addRight(Row& row, const char16_t* code, const char16_t* caption, Look look)
{
    row.r -= row.unit;
    addKey(row.r, row.unit, code, caption, look);
}

// Both branches show F to the left of C. From the right the keys are therefore added in reverse: C
// at the edge, then the empty X slot, F and the empty G slot. An empty slot only moves the edge
// and adds no key.
void uiScoreKeypad::addFallAndCombination(Row& row, const Design& d)
{
    if (d.fxLeft) {
        if (d.fall)
            addLeft(row, u"F", u"F", Look::Attribute);
        if (d.slotX)
            row.x += row.unit;
        if (d.combo)
            addLeft(row, u"C", u"C", Look::Attribute);
        if (d.slotG)
            row.x += row.unit;
    } else {
        if (d.combo)
            addRight(row, u"C", u"C", Look::Attribute);
        if (d.slotX)
            row.r -= row.unit;
        if (d.fall)
            addRight(row, u"F", u"F", Look::Attribute);
        if (d.slotG)
            row.r -= row.unit;
    }
}

// Added from the right, so the row reads L=, Yes, No, T, Add, Del. The keys continue from row.r,
// so the order of calls that share a Row decides which group stands outermost.
void uiScoreKeypad::addEditingKeys(Row& row, const Design& d)
{
    if (d.del)
        addRight(row, u"DEL", u"Del", Look::Grey);
    if (d.add)
        addRight(row, u"ADD", u"Add", Look::Grey);
    if (d.yesNo) {
        // The padding spaces count in captionShare: five characters give T the 0.37 of "Yes"
        // rather than the 0.5 of a short caption.
        addRight(row, u"T", u"  T  ", Look::Grey);
        addRight(row, u"NO", u" No ", Look::Grey);
        addRight(row, u"YES", u"Yes", Look::Grey);
    }
    if (d.levelEq)
        addRight(row, u"L=", u"", Look::Level);
}

void uiScoreKeypad::addNumbered(Row& row, const Design& d)
{
    for (int i = 1; i <= d.numbered; ++i) {
        str code;
        str caption;
        code.sprintf(d.turns ? u"T=%d" : u"L=%d", i);
        caption.sprintf(u"%d", i);
        addLeft(row, code.getWCStr(), caption.getWCStr(), d.turns ? Look::Attribute : Look::Level);
    }
}

void uiScoreKeypad::resized(bool sizeChanged)
{
    uiObject::resized(sizeChanged);
    if (sizeChanged)
        _backBufferDrawn = false;
    // The keys lie in window pixels, so a move takes them along.
    placeKeys();
}

const vwin::vPixmap& uiScoreKeypad::backBuffer() const
{
    if (_backBufferDrawn)
        return _backBuffer;
    // Set before the attempt, so a picture that cannot be created is not tried again at each
    // paint, only after a new size or "builded". Callers must check pixels().
    _backBufferDrawn = true;
    const int w = right - left;
    const int h = bottom - top;
    if (!_backBuffer.create(w, h, 32))
        return _backBuffer;
    const uint32_t color = static_cast<uint32_t>(attrInt(findAttr(u"bgcolor") ? u"bgcolor" : u"color"));
    _backBuffer.drawGradient(0, 0, w, h, color, 100.0f, 92.0f, 3);
    if (_labelWidth > 0)
        drawLabel(w, h);
    return _backBuffer;
}

// An arrow-shaped shadow, full width in the middle and three quarters at the top and bottom,
// with the keypad's type on it in white.
void uiScoreKeypad::drawLabel(int w, int h) const
{
    // The same 0.2 that rowWidths reserves for a label; _labelWidth only decides whether one is
    // drawn. Change the two together.
    const double ew = 0.2 * w;
    const double eh = 0.8 * h;
    if (ew <= 1 || eh <= 1)
        return;
    const int x0 = toInt32(std::lround(_labelLeft * w));
    const int y0 = toInt32(std::lround(0.1 * h));
    const int cols = toInt32(ew);
    const int rows = toInt32(eh);
    vwin::vPixmap shadow;
    if (shadow.create(cols, rows, 32)) {
        for (int l = 1; l <= rows; ++l) {
            for (int c = 1; c <= cols; ++c) {
                // The row's distance from the middle is added to the column, up to a quarter of
                // the width. With ew 100 and eh 80, row 40 adds 0 and is dark up to column 99,
                // while row 80 adds 25 and is dark up to column 74.
                const double reach = c + std::fabs(eh / 2 - l) * ew / (2 * eh);
                const auto alpha = static_cast<uint32_t>(std::clamp((ew - reach) * 240.0, 0.0, 240.0));
                // Black, so the premultiplied pixel is its alpha alone; memory rows run bottom-up.
                if (uint32_t* p = shadow.getPixel(c - 1, rows - l))
                    *p = alpha << 24;
            }
        }
        _backBuffer.mergePixmap(x0, y0, cols, rows, shadow, 0, 0, 100, false);
    }
    str caption(u" ");
    caption += attrStr(*this, u"type").getWCStr();
    caption += u" ";
    caption.upper();
    _backBuffer.setColor(0xFFFFFF);
    uiDrawText(_backBuffer, DT_CENTER | DT_VCENTER | DT_WORDBREAK, caption.getWCStr(),
               uiFontIndex(toInt32(0.4 * eh)), false,
               vwin::vRect(RECT{x0, y0, x0 + toInt32(0.85 * ew), y0 + toInt32(eh)}));
}

void uiScoreKeypad::placeKeys()
{
    const int w = right - left;
    const int h = bottom - top;
    for (auto& k : _keys) {
        // Position and size are converted separately, and left and top are added afterwards. A
        // pure move thus leaves the key's pixel size unchanged and its faces are kept.
        const int l = left + toInt32(w * k->x + 0.5);
        const int t = top + toInt32(h * k->y + 0.5);
        const int r = l + toInt32(w * std::fabs(k->width));
        const int b = t + toInt32(h * std::fabs(k->height));
        // As when faces were drawn at once: again for a new size, or while none could be made.
        const bool sizeChanged = r - l != k->right - k->left || b - t != k->bottom - k->top || !k->placed ||
                                 k->right <= k->left || k->bottom <= k->top;
        k->left = l;
        k->top = t;
        k->right = r;
        k->bottom = b;
        if (sizeChanged) {
            // Both faces are drawn again when the key is next painted.
            k->placed = true;
            k->keypadHeight = h;
            k->faces[0].done();
            k->faces[1].done();
            k->drawn = false;
            k->dirty = true;
        }
    }
}

void uiScoreKeypad::drawKeyFaces(uiScoreKey& k)
{
    // Set first, so a failed face is not retried at each paint; placeKeys clears it when the size
    // changes.
    k.drawn = true;
    const int w = k.right - k.left;
    const int h = k.bottom - k.top;
    const int flags = k.code.len() ? 0x103 : 0x102;
    const int index = uiFontIndex(toInt32(k.keypadHeight * captionShare(k.caption)));
    for (int f = 0; f < 2; ++f) {
        vwin::vPixmap& face = k.faces[f];
        if (!face.create(w, h, 32))
            continue;
        // Face 0 is the normal one. Face 1, shown while held, swaps the two colours and also turns
        // the gradient round.
        face.drawGradient(0, 0, w, h, f == 0 ? k.background : k.textColor, f == 0 ? 110.0f : 90.0f,
                          f == 0 ? 90.0f : 110.0f, flags);
        face.setColor(f == 0 ? k.textColor : k.background);
        uiDrawText(face, DT_CENTER | DT_VCENTER | DT_WORDBREAK, k.caption.getWCStr(), index, false,
                   vwin::vRect(0, 0, w, h));
    }
}

int uiScoreKeypad::paint(vwin::vPainter& painter)
{
    const vwin::vPixmap& background = backBuffer();
    if (background.pixels()) {
        const BITMAPINFOHEADER& size = background.bitmapInfo().bmiHeader;
        painter.blit(left, top, size.biWidth, size.biHeight, background, 0, 0);
    }
    for (auto& k : _keys) {
        if (!k->drawn)
            drawKeyFaces(*k);
        const vwin::vPixmap& face = k->faces[k->held ? 1 : 0];
        if (face.pixels()) {
            const BITMAPINFOHEADER& size = face.bitmapInfo().bmiHeader;
            painter.blit(k->left, k->top, size.biWidth, size.biHeight, face, 0, 0);
        }
        k->dirty = false;
    }
    return uiObject::paint(painter);
}

// fx and fy are fractions of the keypad, like the key boxes. Type 2 begins a press and type 3 ends
// it; in between, the held look follows the pointer from key to key, and the key under the release
// is the one sent, even if the press began elsewhere.
bool uiScoreKeypad::onMouse(float fx, float fy, int type, int buttons)
{
    if (type == 2)
        pressed = true;
    else if (!pressed)
        return false;
    const uiScoreKey* released = nullptr;
    for (auto& k : _keys) {
        // The right and bottom edges are excluded, so a point in the gap between two keys hits
        // neither.
        const bool inside = k->x <= fx && fx < k->x + k->width && k->y <= fy && fy < k->y + k->height;
        const bool held = inside && buttons != 0;
        if (held != k->held) {
            k->held = held;
            k->dirty = true;
        }
        if (type == 3 && inside && !released)
            released = k.get();
    }
    if (type == 3)
        pressed = false;
    // Sent after the loop and with the press already ended, so nothing the command sets off can
    // change _keys while it is being walked.
    if (released)
        sendKey(*released);
    for (const auto& k : _keys) {
        if (k->dirty) {
            invalidate();
            break;
        }
    }
    return true;
}

void uiScoreKeypad::sendKey(const uiScoreKey& k)
{
    const str family = attrStr(*this, u"elem");
    if (!family.len())
        return;
    str second = attrStr(*this, u"extra");
    // With "extra" S=1 and the code L=2 the argument is "S=1;L=2". A key without a code, such as
    // the prefix key, sends "extra" alone, which may be empty.
    if (k.code.len()) {
        if (second.len())
            second += u";";
        second += k.code.getWCStr();
    }
    uiCmd create(str(u"zav_element_create"));
    create.addArg(family.getWCStr());
    create.addArg(second.getWCStr());
    kelvo::internal::sendToRoot(*this, create);
}
