// The scoring client Kelvo: its first argument chooses the layout, its main window shows it, and
// the main thread runs the message loop until the window is gone. A layout it cannot use ends it
// with the code 1.

#include "framework/win/app.h"
#include "kelvo/app/KelvoStartup.h"
#include "kelvo/app/ZAVFront.h"
#include "kelvo/app/kelvoClasses.h"
#include "platform/sys/console.h"
#include "platform/sys/openFiles.h"
#include "platform/sys/osText.h"

#include <memory>
#include <string>

int main(int argc, char** argv)
{
    // A launcher that pipes the console and never reads it must not stop the station.
    platform::installConsoleWriter();
    // Every connection the station serves holds a few descriptors.
    platform::raiseOpenFileLimit();
    kelvoUseClassTable();
    KelvoStartup startup;
    const std::u16string argument = argc > 1 ? platform::fromOsText(argv[1]) : std::u16string();
    const vcore::str layout = kelvoLayoutFile(kelvoLayoutName(argc > 1 ? argument.c_str() : nullptr));
    auto front = std::make_unique<ZAVFront>(layout.getWCStr());
    // A station without its screen says which layout it could not use, where, and why, and ends.
    if (!front->rootObject()) {
        kelvoReportFailure(kelvoLayoutFailure(layout, *front));
        front.reset();
        return 1;
    }
    const int result = vwin::exec(front->winId());
    front.reset();
    return result;
}
