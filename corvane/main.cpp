// The RTSP cutter Corvane. It takes no arguments of its own; Qt's go to the application object.
// All its files are named relative to the working directory.

#include "corvane/CutterLook.h"
#include "corvane/CutterWindow.h"
#include "platform/sys/console.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv)
{
    // Qt's messages go to standard error: a launcher that pipes it and never reads it must not
    // stop the cutter.
    platform::installConsoleWriter();
    QApplication application(argc, argv);
    applyCutterLook();
    // It shows itself. Destroyed when the loop has ended, which closes a running recording
    // whole and ends the VLC copy; nothing goes to the expert station.
    auto window = std::make_unique<CutterWindow>();
    const int code = QApplication::exec();
    window.reset();
    return code;
}
