#pragma once

// The scoring client's table of the type registry: every element name of the layouts and the
// class it makes, from the application, the scoring screens and the replay objects. It is the
// program's own, beside main, so that those libraries never need each other upward; the tests
// that build whole layouts link it too.

// Installs the table in the registry (uiClasses.h). Call it before KelvoStartup and before the
// main window: they register its rows.
void kelvoUseClassTable();
