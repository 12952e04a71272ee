// The host's lines and link states, on the thread that reports them (the port's, or the main
// thread for the watchdog). Nothing here touches the window: what the tree must learn goes to
// the root's command operation, which hands it to the main thread, or is posted there.

#include "kelvo/replay/OxbelCore2.h"

#include "kelvo/app/uiCmd.h"
#include "kelvo/replay/internal/numbers.h"
#include "kelvo/replay/internal/timeText.h"
#include "replay/hostlink/hostLinkLine.h"

#include <cmath>
#include <cstdio>

void OxbelCore2::onInfo(const vcore::str* text)
{
    if (!text)
        return;
    tellPellam(text->getWCStr());
}

void OxbelCore2::onCommand(const vcore::str* line)
{
    if (!line)
        return;
    const hostLinkLine fields(*line);
    if (fields.is(u"key")) {
        uiCmd key(u"key", fields.text(1).getWCStr(), fields.text(2).getWCStr(), fields.text(3).getWCStr());
        giveRoot(key);
    } else if (fields.is(u"pos")) {
        double p = fields.real(1);
        if (!std::isfinite(p))
            p = 0.0;
        _lastPosition = p;
        vcore::str fraction;
        fraction.sprintf(u"%.5f", fields.real(2));
        vcore::str milliseconds;
        milliseconds.sprintf(u"%d", kelvo::replay::truncated(p * 1000.0));
        const vcore::str time = kelvo::replay::linkTimeText(p, _timeZero.load());
        uiCmd shown(u"info", u"video_time", time.getWCStr(), fraction.getWCStr(), milliseconds.getWCStr());
        if (_root)
            _root->post(&shown);
    } else if (!fields.is(u"alive")) {
        uiCmd report(u"info", u"video", line->getWCStr());
        if (_root)
            _root->post(&report);
        vcore::str text(*line);
        std::printf("VideoReplay: %s\n", text.getStr());
        std::fflush(stdout);
    }
}
