/*
 * Keeps a row of connection tiles and turns clicks on them into commands. Commands coming down the
 * tree create tiles or change their state, help and marks; the row is then laid out again or just
 * repainted, and the command goes on to the base class. A click finds its tile by pixel position
 * and sends a command from the root object. Tiles are appended and not removed by this class, so a
 * tile's index is also its column.
 */
#include "kelvo/app/uiCommInfo.h"

#include "kelvo/app/internal/numbers.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiUpdate.h"

#include <cstdio>
#include <initializer_list>

namespace {

// A null b counts as empty text, so it equals an empty a.
bool sameText(const vcore::str& a, const char16_t* b)
{
    return a.compareI(b ? b : u"") == 0;
}

} // namespace

uiCommInfo::uiCommInfo(uiObject* parent, const char16_t* attributes) : uiObject(parent, attributes) {}

uiCommInfo::~uiCommInfo() = default;

bool uiCommInfo::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"uiCommInfo") == 0 || uiObject::isA(name);
}

bool uiCommInfo::isType(const char16_t* type) const
{
    // Without a "type" attribute the type is empty, so the display is neither "experts" nor
    // "judges" and shows the other links.
    const char16_t* own = attrText(u"type");
    return vcore::str::compareI(own ? own : u"", type) == 0;
}

void uiCommInfo::update(const uiUpdate& u)
{
    if (u.compareI(u"builded") == 0) {
        if (isType(u"experts")) {
            // Fixed before the first tile, so the two servers take the first two sixths of the
            // width and do not stretch over all of it.
            _columns = 6;
            findTile(u"main", 0, true);
            findTile(u"backup", 0, true);
        } else if (isType(u"judges")) {
            _columns = 13;
        }
    }
    uiObject::update(u);
}

bool uiCommInfo::command(uiCmd* cmd)
{
    if (!cmd)
        return false;
    if (handedOff(cmd))
        return true;
    if (cmd->is(uiCmds::zav_communication_port)) {
        // Judge stations show on the judges display only, every other link only elsewhere.
        if (sameText(cmd->arg(0), u"judge") == isType(u"judges")) {
            // A link announced again finds its old tile and keeps its state; only a new name and
            // number add one.
            findTile(cmd->arg(0).getWCStr(), cmd->argInt(1), true);
            layoutTiles();
        }
    } else if (cmd->is(uiCmds::zav_expert_comm)) {
        if (isType(u"experts")) {
            // The chosen server shows as up at once and the other as not known. After "main", main
            // has 1 and backup -1, until an info "zav_connection" brings the real state.
            for (const char16_t* server : {u"main", u"backup"})
                if (uiCommTile* t = findTile(server, 0, false))
                    t->state = sameText(cmd->arg(0), server) ? 1 : -1;
            invalidate();
        }
    } else if (cmd->is(uiCmds::info)) {
        const vcore::str& key = cmd->arg(0);
        if (sameText(key, u"zav_connection")) {
            // Arguments: state, name, number. "zav_connection 1 judge 3" sets the tile of judge 3
            // to up; a link without a tile is ignored, as nothing is created here.
            if (uiCommTile* t = findTile(cmd->arg(2).getWCStr(), cmd->argInt(3), false))
                t->state = cmd->argInt(1);
            layoutTiles();
        } else if (sameText(key, u"zav_help") || sameText(key, u"zav_send_marks")) {
            const int judge = cmd->argInt(2);
            // A missing or unreadable number comes as 0 and is dropped here, since judges count
            // from 1.
            if (judge > 0) {
                if (uiCommTile* t = findTile(u"judge", judge, false))
                    (sameText(key, u"zav_help") ? t->help : t->marks) = cmd->argInt(1);
                layoutTiles();
            }
        } else if (sameText(key, u"zav_participant")) {
            // Requests and marks belong to one participant and end with the next; the connection
            // states stay.
            for (uint32_t i = 0; i < _tiles.count(); ++i) {
                _tiles[i]->help = 0;
                _tiles[i]->marks = 0;
            }
            invalidate();
        }
    }
    return uiObject::command(cmd);
}

const uiCmdList* uiCommInfo::commandsTaken() const
{
    // Must keep in step with the branches of command(): a new branch needs its row here.
    static const uiCmdList taken{{uiCmds::zav_communication_port},   {uiCmds::zav_expert_comm},
                                 {uiCmds::info, u"zav_connection"},   {uiCmds::info, u"zav_help"},
                                 {uiCmds::info, u"zav_send_marks"},   {uiCmds::info, u"zav_participant"}};
    return ownNames<uiCommInfo>(taken);
}

uiCommTile* uiCommInfo::findTile(const char16_t* name, int number, bool create)
{
    for (uint32_t i = 0; i < _tiles.count(); ++i) {
        uiCommTile* t = _tiles[i];
        if (sameText(t->name, name) && t->number == number)
            return t;
    }
    if (!create)
        return nullptr;
    // The row only ever widens: with 13 columns, judge 15 makes it 15. The new tile has no size
    // until layoutTiles runs, so callers that add tiles to a visible row call that next.
    if (number > _columns)
        _columns = number;
    auto* t = new uiCommTile;
    t->name = name ? name : u"";
    t->number = number;
    t->label.sprintf(u"%2d", number);
    // Once added, the tile belongs to the list; if adding fails it is still ours to free.
    if (!_tiles.add(t)) {
        delete t;
        return nullptr;
    }
    return t;
}

void uiCommInfo::layoutTiles()
{
    if (_tiles.count() > 0) {
        // _columns starts at 1 and never falls below it, so the division holds. A width of 650 in
        // 13 columns gives 50 each, the third tile starting at left + 100.
        const int column = (right - left) / _columns;
        for (uint32_t i = 0; i < _tiles.count(); ++i) {
            uiCommTile* t = _tiles[i];
            t->x = left + static_cast<int>(i) * column;
            t->y = top;
            // One pixel stays free between neighbours, and a click on it hits no tile.
            t->width = column - 1;
            t->height = bottom - top;
        }
    }
    invalidate();
}

// The tiles lie in pixels of the window, so a move lays them out again as much as a new size:
// otherwise they would stay behind where the display was.
void uiCommInfo::resized(bool sizeChanged)
{
    uiObject::resized(sizeChanged);
    layoutTiles();
}

bool uiCommInfo::onMouse(float fx, float fy, int type, int)
{
    if (type == 2) {
        pressed = true;
    } else if (type == 3) {
        // Read before it is cleared: a release counts as a click only after a press on this
        // display.
        const bool wasPressed = pressed;
        pressed = false;
        if (wasPressed)
            click(fx, fy);
    }
    return false;
}

void uiCommInfo::click(float fx, float fy)
{
    const int px = kelvo::app::toInt32(left + width * fx);
    const int py = kelvo::app::toInt32(top + height * fy);
    uiCommTile* hit = nullptr;
    uint32_t position = 0;
    for (uint32_t i = 0; i < _tiles.count() && !hit; ++i) {
        uiCommTile* t = _tiles[i];
        // Only the column is tested, as every tile has the display's full height.
        if (px >= t->x && px < t->x + t->width) {
            hit = t;
            position = i;
        }
    }
    if (!hit)
        return;
    const bool lower = py > hit->y + hit->height / 2;
    vcore::str name(hit->name);
    std::printf("hit port = %s %d/%d\n", name.getStr(), static_cast<int>(position), lower ? 2 : 1);
    std::fflush(stdout);

    uiObject* root = rootObject();
    if (!root)
        return;
    // No state is set here; this display takes the command itself and marks the servers there.
    if (sameText(hit->name, u"main") || sameText(hit->name, u"backup")) {
        uiCmd choose(u"zav_expert_comm", hit->name.getWCStr());
        root->command(&choose);
    } else if (sameText(hit->name, u"judge")) {
        if (lower) {
            if (!hit->help)
                return;
            // The answer clears the request here at once; the judge's station clears its own.
            uiCmd answer(u"zav_message_send", u"judge", hit->label.getWCStr(), u"*");
            root->command(&answer);
            hit->help = 0;
            invalidate();
        } else if (hit->state == 1) {
            uiCmd greet(u"zav_message_send", u"judge", hit->label.getWCStr(), u"YH");
            root->command(&greet);
        } else {
            // The tile's place in the row, counted from 0, not the judge's number: the first tile
            // sends "0" whatever its label.
            vcore::str where;
            where.sprintf(u"%d", static_cast<int>(position));
            uiCmd reconnect(u"zav_commmapper_reconnect", u"judge", where.getWCStr());
            root->command(&reconnect);
        }
    }
}
