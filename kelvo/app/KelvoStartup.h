#pragma once

#include "framework/core/str.h"

#include <string>

class ZAVFront;

// What the scoring client sets up for the whole run before it reads its layout: GDI+ (never shut
// down: pixmaps load and scale through it until the end), the rows of the type registry that
// come first, and the font table of the face "Arial", which goes with this object.
class KelvoStartup {
public:
    KelvoStartup();
    ~KelvoStartup();
    KelvoStartup(const KelvoStartup&) = delete;
    KelvoStartup& operator=(const KelvoStartup&) = delete;
};

// The layout file the program's first argument (null when there is none) chooses by its first
// letter in any case: t "test.xml", d "ZAVJudgeGUI_dist.xml", e "ZAVExpertGUI.xml",
// n "ZAVJudgeGUI_5.xml", j or nothing "ZAVJudgeGUI.xml"; any other argument is the file name
// itself, as given.
vcore::str kelvoLayoutName(const char16_t* argument);

// The file to read for a layout name: the name as given when that file exists, else a file in
// the same directory whose name differs only in the case of its letters (a layout copied from a
// station whose file system ignores case); else the name itself.
vcore::str kelvoLayoutFile(const vcore::str& name);

// What the station says when the layout `file` (as read) made no root object in `front`: the
// file, the folder it was looked for in, and why (it could not be read, it is beyond the bounds
// of a layout, its elements nest too deep, it is empty, it holds no element, or its root element
// is no class the client knows). Empty when there is a root object.
std::u16string kelvoLayoutFailure(const vcore::str& file, const ZAVFront& front);

// Says `text` on standard error and in a message box titled "Kelvo", which waits for its "OK".
void kelvoReportFailure(const std::u16string& text);
