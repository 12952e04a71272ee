#pragma once

// The look of the whole cutter program: the "fusion" style and its palette of light text on
// dark grey. Set once at the start, before the window is made.

void applyCutterLook();
