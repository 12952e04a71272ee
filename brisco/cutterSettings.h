#pragma once

#include "framework/core/str.h"

// The cutter's settings, read once at start from "dvcutter.ini" in the working directory; a
// missing file or key keeps the default. The file is never written.
struct cutterSettings {
    // Connection changes update the connection label.
    bool netInfo = true;
    // Log lines go to "Brisco.log" and to the mirror.
    bool logging = true;
    // One RECORD button sets in and out points by turns; else separate START and END buttons.
    bool oneSetButton = true;
    bool fullScreen = false;
    bool wideVideo = false;
    // The expert station's address; empty: the cutter waits for it as a server.
    vcore::str zavIp;
    int zavPort = 1010;
    int zavUdp = 1888;
    // Where the mirror's datagrams go.
    vcore::str zavUdpAddr{u"255.255.255.255"};
    // Handed to the DV library as they are.
    int recFrames = 50;
    int playFrames = 50;
    int playDelay = 100;
    int maxFileSize = 15000;
    vcore::str dvFile{u"temp.dv"};
    int deinterlace = 0;
    int input = 0;

    static cutterSettings read(const char16_t* path = u"dvcutter.ini");
};
