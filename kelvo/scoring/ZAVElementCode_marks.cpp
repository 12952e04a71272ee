// The mark toggles of the element keypad. Marks are only ever taken off the end of a part, each
// handler in its own order, so a mark further inside than a handler expects stays where it is.

#include "kelvo/scoring/ZAVElementCode.h"

using vcore::str;

namespace {

// Takes up to two "<" off the end; the count of those taken.
int stripRotation(str& p)
{
    // The limit of two leaves a third "<" on the part. "3T<<" gives 2 and leaves "3T".
    int c = 0;
    while (c < 2 && ZAVElementCode::stripTrailingMark(p, u'<'))
        ++c;
    return c;
}

void appendRotation(str& p, int count)
{
    for (int i = 0; i < count; ++i)
        p += u'<';
}

// "q" as it was, or else the "<" marks: a quarter and an under-rotation exclude each other.
void appendQuarterOrRotation(str& p, bool q, int rotation)
{
    // The quarter wins when both were taken off: "3Tq<" comes back as "3Tq".
    if (q)
        p += u'q';
    else
        appendRotation(p, rotation);
}

} // namespace

bool ZAVElementCode::setUnderRotation(int count, bool toggle, int* out)
{
    const int t = lastJumpPart();
    if (t < 0)
        return false;
    // The strips work on a copy of the part, so an early return leaves the code as it was; only
    // rebuild writes the result back.
    str p = partText(t);
    // "b" stands outside "q" and both stand outside the "<" marks, so they must go in this order
    // before the "<" can be counted. Neither is put back: "3Fqb" with count 1 becomes "3F<".
    stripTrailingMark(p, u'b');
    stripTrailingMark(p, u'q');
    const int c = stripRotation(p);
    // With toggle, count 1 on "3F<" gives 0 and the mark goes, while count 2 gives "3F<<". Without
    // toggle, count 1 on "3F<" ends at the comparison below, with *out already set to 1.
    const int w = toggle && c == count ? 0 : count;
    if (out)
        *out = w;
    // Nothing to change: the "b" and "q" taken off above stay on the code.
    if (w == c)
        return false;
    appendRotation(p, w);
    rebuild(t, p, false);
    return true;
}

bool ZAVElementCode::toggleExclamation(int* out)
{
    const int t = lastJumpPart();
    if (t < 0)
        return false;
    str p = partText(t);
    // Taken off from the outside in and put back from the inside out: "3Lz!qb" becomes "3Lzqb",
    // and a second call gives "3Lz!qb" again.
    const bool b = stripTrailingMark(p, u'b');
    const bool q = stripTrailingMark(p, u'q');
    const bool set = !stripTrailingMark(p, u'!');
    if (out)
        *out = set ? 1 : 0;
    if (set)
        p += u'!';
    if (q)
        p += u'q';
    if (b)
        p += u'b';
    rebuild(t, p, false);
    return true;
}

bool ZAVElementCode::clearDollar(int* out)
{
    const int t = lastJumpPart();
    if (t < 0)
        return false;
    str p = partText(t);
    const bool had = stripTrailingMark(p, u'$');
    if (out)
        *out = had ? 0 : 1;
    rebuild(t, p, false);
    return true;
}

bool ZAVElementCode::toggleQuarter(int* out)
{
    const int t = lastJumpPart();
    if (t < 0)
        return false;
    str p = partText(t);
    const bool b = stripTrailingMark(p, u'b');
    // The count is not kept, because a quarter replaces the under-rotation: "3F<<b" becomes
    // "3Fqb".
    stripRotation(p);
    const bool set = !stripTrailingMark(p, u'q');
    if (out)
        *out = set ? 1 : 0;
    if (set)
        p += u'q';
    if (b)
        p += u'b';
    rebuild(t, p, false);
    return true;
}

bool ZAVElementCode::toggleBonus(int* out)
{
    const int t = lastJumpPart();
    if (t < 0)
        return false;
    str p = partText(t);
    const bool set = !stripTrailingMark(p, u'b');
    // The "<" marks go whichever way the bonus turns, while a "q" is put back: "3Lo<" becomes
    // "3Lob", and "3Loqb" becomes "3Loq".
    stripRotation(p);
    const bool q = stripTrailingMark(p, u'q');
    if (out)
        *out = set ? 1 : 0;
    if (q)
        p += u'q';
    if (set)
        p += u'b';
    rebuild(t, p, false);
    return true;
}

bool ZAVElementCode::toggleWrongEdge(bool* out)
{
    const int t = lastJumpPart();
    if (t < 0)
        return false;
    str p = partText(t);
    // From the end inwards the order is "<", "q", "!", "e". "3Lz!<" becomes "3Lze<", and the next
    // call gives "3Lz<".
    const int c = stripRotation(p);
    const bool q = stripTrailingMark(p, u'q');
    const bool bang = stripTrailingMark(p, u'!');
    const bool set = !stripTrailingMark(p, u'e');
    if (out)
        *out = set;
    // The wrong edge replaces the "!" (unclear edge); clearing it does not bring the "!" back.
    if (set)
        p += u'e';
    else if (bang)
        p += u'!';
    appendQuarterOrRotation(p, q, c);
    rebuild(t, p, false);
    return true;
}

bool ZAVElementCode::toggleWrongEdge2(bool* out)
{
    const int t = lastJumpPart();
    if (t < 0)
        return false;
    str p = partText(t);
    const int c = stripRotation(p);
    const bool q = stripTrailingMark(p, u'q');
    // "e" is taken off before "!" is looked for, the reverse of toggleWrongEdge, because here the
    // "!" takes the place of the "e": "3Lze<" becomes "3Lz!<".
    const bool e = stripTrailingMark(p, u'e');
    const bool set = !stripTrailingMark(p, u'!');
    if (out)
        *out = set;
    if (set)
        p += u'!';
    else if (e)
        p += u'e';
    appendQuarterOrRotation(p, q, c);
    rebuild(t, p, false);
    return true;
}

bool ZAVElementCode::setVMark(int kind)
{
    const int t = lastRealPart();
    if (t < 0)
        return false;
    str p = partText(t);
    const int c = stripRotation(p);
    const bool q = stripTrailingMark(p, u'q');
    const bool bang = stripTrailingMark(p, u'!');
    const bool e = stripTrailingMark(p, u'e');
    // The list is evaluated from left to right, and each strip shortens the text that the next one
    // sees. With kind 1, "CSp3V" becomes "CSp3V1", and a second call gives "CSp3".
    const bool had[] = {
        stripTrailingMark(p, u'V'),
        stripSuffix(p, u"V1"),
        stripSuffix(p, u"V2"),
    };
    const char16_t* const names[] = {u"V", u"V1", u"V2"};
    if (kind >= 0 && kind <= 2) {
        if (!had[kind])
            p += names[kind];
    } else {
        // A kind outside 0 to 2 sets nothing new: the first variant found is put back.
        for (int i = 0; i < 3; ++i) {
            if (had[i]) {
                p += names[i];
                break;
            }
        }
    }
    if (e)
        p += u'e';
    if (bang)
        p += u'!';
    appendQuarterOrRotation(p, q, c);
    rebuild(t, p, false);
    return true;
}

bool ZAVElementCode::setBMark(int kind)
{
    const int t = lastRealPart();
    if (t < 0)
        return false;
    str p = partText(t);
    const int c = stripRotation(p);
    const bool q = stripTrailingMark(p, u'q');
    const bool bang = stripTrailingMark(p, u'!');
    const bool e = stripTrailingMark(p, u'e');
    // The digit at the end keeps "b1" from matching the plain "b", so each variant is found by its
    // own test. Kind 2 turns "StSq3b" into "StSq3b2", and a second call gives "StSq3".
    const bool had[] = {
        stripTrailingMark(p, u'b'),
        stripSuffix(p, u"b1"),
        stripSuffix(p, u"b2"),
        stripSuffix(p, u"b3"),
    };
    const char16_t* const names[] = {u"b", u"b1", u"b2", u"b3"};
    if (kind >= 0 && kind <= 3) {
        if (!had[kind])
            p += names[kind];
    } else {
        for (int i = 0; i < 4; ++i) {
            if (had[i]) {
                p += names[i];
                break;
            }
        }
    }
    if (e)
        p += u'e';
    if (bang)
        p += u'!';
    appendQuarterOrRotation(p, q, c);
    rebuild(t, p, false);
    return true;
}
