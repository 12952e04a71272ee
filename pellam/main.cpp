// The replay host Pellam: its window hosts one replay engine and obeys the controller's lines on
// the host link. Its first argument is the option string ("ASPECT" keeps the picture's aspect).

#include "framework/win/app.h"
#include "pellam/pellamEngines.h"
#include "pellam/vr.h"
#include "platform/sys/console.h"
#include "platform/sys/osText.h"
#include "replay/hostlink/hostLinkPort.h"

#include <memory>
#include <string>

int main(int argc, char** argv)
{
    // A console nobody reads must not stop the host between its station and its engine.
    platform::installConsoleWriter();
    const std::u16string options = argc > 1 ? platform::fromOsText(argv[1]) : std::u16string();
    pellamEngines engines;
    auto window = std::make_unique<vr>(vcore::str(options.c_str()), engines, hostLinkPort());
    const int result = vwin::exec(window->winId());
    window.reset();
    return result;
}
