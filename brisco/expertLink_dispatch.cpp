// What the cutter does with a message that came back from the expert station, or straight back
// through its own loop-back. Fields are read by position from the message without the CR LF of
// the expert's relay; the log and the DV library get the message as it came.

#include "brisco/expertLink.h"

#include "brisco/cutterLog.h"
#include "brisco/cutterMessage.h"
#include "brisco/elem_button.h"
#include "brisco/elem_combo.h"
#include "brisco/expertLinkOwner.h"
#include "clockmessage/clockMessage.h"

#include <cstdint>

void expertLink::dispatch(const vcore::str& text, origin from)
{
    const vcore::str body = brisco::bodyOf(text);
    const char16_t first = body.len() > 0 ? body.getWCStr()[0] : 0;
    if (first == u'E') {
        elementName(body);
    } else if (body.startsWith(u"PC")) {
        participantText(body);
    } else if (body.startsWith(u"QR")) {
        vcore::str answer;
        // The played frame as the 32-bit number the answer carries.
        answer.sprintf(u"XD00%d", static_cast<int32_t>(static_cast<uint32_t>(_owner.playedFrame())));
        send(answer);
    } else if (first == u'R') {
        reviewMark(body);
    } else if (body.startsWith(u"XI") || body.startsWith(u"XO")) {
        point(body, body.getWCStr()[1] == u'I');
    } else if (body.startsWith(u"XR")) {
        _owner.recordingStarted();
    } else if (body.startsWith(u"XS")) {
        _owner.recordingStopped();
    } else if (body.startsWith(u"XT")) {
        // Only an expert station sets the clock; the cutter itself never sends "XT".
        if (from == origin::expert)
            kelvo::scoring::syncClock(body);
    }
    _log.write(u"in", text);
    _owner.libraryCall(vcore::str(u"?") + text.getWCStr());
}

void expertLink::elementName(const vcore::str& body)
{
    const std::optional<int> n = brisco::elementAt(body, 1);
    elem_button* button = n ? _elements.item(*n) : nullptr;
    if (!button)
        return;
    vcore::str name(body.mid(3, static_cast<int>(body.len())));
    name.trimStr(u" \t\r\n");
    button->setName(name);
    if (_elements.preparing())
        _elements.select(*n);
}

void expertLink::participantText(const vcore::str& body)
{
    const vcore::str text(body.mid(2, static_cast<int>(body.len())));
    if (text.len() == 0 || text == _participant)
        return;
    _participant = text;
    _owner.participantChanged();
}

void expertLink::reviewMark(const vcore::str& body)
{
    const uint32_t at = body.len() > 1 && body.getWCStr()[1] == u'R' ? 2 : 1;
    const std::optional<int> n = brisco::elementAt(body, at);
    elem_button* button = n ? _elements.item(*n) : nullptr;
    // Without its flag the message marks nothing.
    if (!button || body.len() <= at + 2)
        return;
    button->setReview(body.getWCStr()[at + 2] != u'0');
}

void expertLink::point(const vcore::str& body, bool in)
{
    const std::optional<int> n = brisco::elementAt(body, 2);
    elem_button* button = n ? _elements.item(*n) : nullptr;
    const std::optional<int64_t> frame = brisco::frameAt(body, 4);
    if (!button || !frame)
        return;
    if (in)
        button->setIn(*frame);
    else
        button->setOut(*frame);
    _owner.pointTaken(*n, in, *frame);
}
