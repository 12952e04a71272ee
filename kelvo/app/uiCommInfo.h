#pragma once

#include "framework/core/alist.h"
#include "framework/core/str.h"
#include "kelvo/app/uiObject.h"

// One connection shown by the connection status display.
struct uiCommTile {
    // "main", "backup", "judge" or another link's name; compared without regard to case.
    vcore::str name;
    // A judge's number; 0 for "main" and "backup".
    int number = 0;
    // The number as "%2d".
    vcore::str label;
    // -1 not yet known, 0 down, 1 up.
    int state = -1;
    // Non-zero while the judge asks for help.
    int help = 0;
    // The judge's marks: negative, 0 (none) or positive (sent).
    int marks = 0;
    // In pixels of the root window's client area.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The state of the station's connections as a row of coloured tiles. Type "experts" shows the
// expert station's links to the main and backup calculation servers and switches between them
// on a click; type "judges" shows the judge stations of the hub, with their help requests and
// marks, and a click answers a judge, greets it or makes the hub announce itself again; any
// other type shows the client's own links. It is fed by the commands the links, the hub and
// the screen controller send down the tree, and never consumes one.
//
// Layout attributes: "type", "color" (background 0xRRGGBB), "textcolor" (0xRRGGBB).
class uiCommInfo : public uiObject {
public:
    uiCommInfo(uiObject* parent, const char16_t* attributes);
    ~uiCommInfo() override;

    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    // At "builded" an experts display makes its "main" and "backup" tiles.
    void update(const uiUpdate& u) override;
    int paint(vwin::vPainter& painter) override;
    // A press and a release on a tile act on its connection; never handled.
    bool onMouse(float fx, float fy, int type, int buttons) override;
    void resized(bool sizeChanged) override;
    const char16_t* className() const override { return u"uiCommInfo"; }
    bool isA(const char16_t* name) const override;

    // The first tile of that name and number; with `create` a missing one is appended (and the
    // row widens to at least `number` columns). Null when there is none.
    uiCommTile* findTile(const char16_t* name, int number, bool create);
    // Columns of equal width from the left edge, one tile each, and a repaint.
    void layoutTiles();
    void paintTile(vwin::vPainter& painter, const uiCommTile& tile);

    uint32_t tileCount() const { return _tiles.count(); }
    uiCommTile* tile(uint32_t i) const { return _tiles[i]; }
    int columns() const { return _columns; }

private:
    bool isType(const char16_t* type) const;
    void click(float fx, float fy);

    // Owned.
    vcore::alist<uiCommTile> _tiles{256, true};
    int _columns = 1;
};
