/*
 * Arranges the keys of an element keypad whose numbered block is centred. slotCount and blockCount
 * turn a design into widths counted in key units, and layoutRow places the keys, filling both
 * sides before it centres the block in the rest.
 */
#include "kelvo/scoring/uiScoreElement.h"

#include "kelvo/scoring/internal/widgets.h"

uiScoreElement::uiScoreElement(uiObject* parent, const char16_t* attributes) : uiScoreKeypad(parent, attributes)
{
}

bool uiScoreElement::isA(const char16_t* name) const
{
    return kelvo::internal::sameText(name, className()) || uiObject::isA(name);
}

const char16_t* uiScoreElement::layoutLetters() const
{
    return u"TLFtlfCcAaDdBbXxNnGgZzPp";
}

int uiScoreElement::slotCount(const Design& d) const
{
    // The combination key and slotG share one slot, as do the fall key and slotX. The pair keys
    // "2p" and "3p" are not counted here.
    return d.numbered + d.del + (d.combo || d.slotG) + d.levelB + d.slotN + d.levelEq + (d.fall || d.slotX) +
           3 * d.yesNo;
}

int uiScoreElement::blockCount(const Design& d) const
{
    return d.numbered + d.levelB;
}

void uiScoreElement::layoutRow(const Design& d)
{
    // With 600 pixels left after both sides and the family label, a unit of 50 and a block of 6,
    // 150 pixels stay free on either side.
    Row row = beginRow(d);
    if (d.pairs) {
        addLeft(row, u"2p", u"2p", Look::Attribute);
        addLeft(row, u"3p", u"3p", Look::Attribute);
    }
    addFallAndCombination(row, d);
    addEditingKeys(row, d);
    if (d.slotN)
        row.r -= row.unit;
    if (d.label)
        setLabel(row.x, row.labelWidth);
    row.x += row.labelWidth;
    // The level block stands in the middle of what is left.
    row.x += ((row.r - row.x) - blockCount(d) * row.unit) / 2;
    if (d.levelB)
        addLeft(row, u"L=B", u"B", Look::Level);
    addNumbered(row, d);
}
