// The DV cutter Brisco: one main window, run by the message loop until the operator leaves.
// The program takes no arguments.

#include "brisco/dvCutter.h"
#include "framework/win/app.h"
#include "platform/sys/console.h"
#include "platform/sys/openFiles.h"

int main(int, char**)
{
    // A launcher that pipes the console and never reads it must not stop the cutter.
    platform::installConsoleWriter();
    // Every connection the cutter serves holds a few descriptors.
    platform::raiseOpenFileLimit();
    int result = 0;
    {
        dvCutter cutter;
        result = vwin::exec(cutter.winId());
    }
    return result;
}
