// The tiles of the connection status display: one colour for the connection, and for a judge
// station a second one below it for the marks.

#include "kelvo/app/uiCommInfo.h"

#include "framework/win/vPainter.h"
#include "kelvo/app/uiFonts.h"

namespace {

constexpr uint32_t kUnknown = 0x000030;
constexpr uint32_t kDown = 0xF00000;
constexpr uint32_t kUp = 0x00F000;
constexpr uint32_t kAttention = 0xF0F000;
constexpr uint32_t kFrame = 0x808080;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kBlack = 0x000000;
// Centred both ways, broken into words.
constexpr uint32_t kCentred = 21;

uint32_t stateColor(const uiCommTile& t)
{
    // A help request shows only on a connection that is up; a tile that is down stays red even
    // while help is set.
    if (t.state == 0)
        return kDown;
    if (t.state == 1)
        return t.help ? kAttention : kUp;
    return kUnknown;
}

uint32_t marksColor(const uiCommTile& t)
{
    // Marks stay dark while the connection was never reported. Once it is down they keep their
    // colour, so marks already sent remain visible.
    if (t.state == -1 || t.marks == 0)
        return kUnknown;
    return t.marks < 0 ? kAttention : kUp;
}

} // namespace

int uiCommInfo::paint(vwin::vPainter& painter)
{
    painter.fillRect(vwin::vRect(RECT{left, top, right, bottom}), static_cast<uint32_t>(attrInt(u"color")));
    painter.setColor(static_cast<uint32_t>(attrInt(u"textcolor")));
    for (uint32_t i = 0; i < tileCount(); ++i)
        paintTile(painter, *tile(i));
    // The base paints last, so whatever it draws lies over the tiles.
    return uiObject::paint(painter);
}

void uiCommInfo::paintTile(vwin::vPainter& painter, const uiCommTile& t)
{
    const uint32_t color = stateColor(t);
    // kUnknown is the one dark fill, and black text would vanish on it.
    painter.setColor(color == kUnknown ? kYellow : kBlack);
    if (vcore::str::compareI(t.name.getWCStr(), u"judge") != 0) {
        const vwin::vRect box(t.x, t.y, t.width, t.height);
        painter.fillRect(box, color);
        painter.drawRect(box, kFrame);
        uiDrawText(painter, kCentred, t.name.getWCStr(), -1, false, box);
        return;
    }
    // The name and the number share the upper half, a quarter each. A height of 41 gives upper 20
    // and quarter 10.
    const int upper = t.height / 2;
    const int quarter = t.height / 4;
    const vwin::vRect connection(t.x, t.y, t.width, upper);
    painter.fillRect(connection, color);
    painter.drawRect(connection, kFrame);
    uiDrawText(painter, kCentred, t.name.getWCStr(), -1, true, vwin::vRect(t.x, t.y, t.width, quarter));
    uiDrawText(painter, kCentred, t.label.getWCStr(), -1, true, vwin::vRect(t.x, t.y + quarter, t.width, quarter));
    // Takes the rest instead of a second half, so an odd pixel is not left unpainted: 41 - 20 =
    // 21. click() divides the tile at half its height too, so change both together.
    const vwin::vRect marks(t.x, t.y + upper, t.width, t.height - upper);
    painter.fillRect(marks, marksColor(t));
    painter.drawRect(marks, kFrame);
}
