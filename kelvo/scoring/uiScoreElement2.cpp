/*
 * Arranges an element keypad in one run from the left, with the numbered block straight after the
 * family label. slotCount reserves the width in key units, and layoutRow places the keys in an
 * order that fixes their position on screen.
 */
#include "kelvo/scoring/uiScoreElement2.h"

#include "kelvo/scoring/internal/widgets.h"

uiScoreElement2::uiScoreElement2(uiObject* parent, const char16_t* attributes)
    : uiScoreKeypad(parent, attributes)
{
}

bool uiScoreElement2::isA(const char16_t* name) const
{
    return kelvo::internal::sameText(name, className()) || uiObject::isA(name);
}

const char16_t* uiScoreElement2::layoutLetters() const
{
    return u"TLFtlfCcAaDdBbXxNnGgZzEePpVv";
}

int uiScoreElement2::slotCount(const Design& d) const
{
    // "L=B" takes a slot of its own only together with digitOneToFive. The pair keys count here
    // with two slots, as do "V1" and "V2".
    return d.numbered + d.del + (d.combo || d.slotG) + (d.levelB && d.digitOneToFive) + d.slotN + d.levelEq +
           (d.fall || d.slotX) + 3 * d.yesNo + 2 * d.vKeys + 2 * d.pairs + d.edge;
}

int uiScoreElement2::blockCount(const Design& d) const
{
    return d.numbered;
}

void uiScoreElement2::layoutRow(const Design& d)
{
    // Since nothing is centred, each addLeft call decides where the following keys stand; moving a
    // call moves the key.
    Row row = beginRow(d);
    addFallAndCombination(row, d);
    addEditingKeys(row, d);
    if (d.pairs) {
        addLeft(row, u"2p", u"2p", Look::Attribute);
        addLeft(row, u"3p", u"3p", Look::Attribute);
    }
    if (d.label)
        setLabel(row.x, row.labelWidth);
    row.x += row.labelWidth;
    if (d.levelB)
        addLeft(row, u"L=B", u"B", Look::Level);
    addNumbered(row, d);
    if (d.vKeys) {
        addLeft(row, u"V1", u"V1", Look::Attribute);
        addLeft(row, u"V2", u"V2", Look::Attribute);
    }
    if (d.edge)
        addLeft(row, u"e", u"e", Look::Attribute);
}
