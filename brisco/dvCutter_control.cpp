// Recording and element control: what the cutter's buttons, keys, the time line and the video
// window do. Points, starts and stops only go out as messages; the element list and the state
// change when they come back (pointTaken, recordingStarted, recordingStopped).

#include "brisco/dvCutter.h"

#include "brisco/elem_button.h"
#include "brisco/elem_combo.h"
#include "brisco/internal/frameWords.h"
#include "brisco/vVideo.h"
#include "fenrow/dv/dvReplay.h"
#include "framework/extras/vPushButton.h"

#include <algorithm>

namespace {

// A double click on the time line, or a press with Ctrl held.
constexpr int kChooseElement = 8;
// The recording questions stand below the middle of the screen.
constexpr int kRecordingQuestion = 200;

} // namespace

// Builds the message from the letter, a two-digit element number and the frame, with nothing
// between them: in point 12345 of element 3 is "XI0312345". A frame of -1 takes the point away, as
// in "XI03-1".
void dvCutter::sendPoint(bool in, int n, int64_t frame)
{
    vcore::str text;
    // The wire carries frame numbers as 32-bit decimals.
    text.sprintf(in ? u"%cI%02d%d" : u"%cO%02d%d", u'X', n, static_cast<int32_t>(frame));
    _link->send(text);
}

// Only asks for a recording; the state changes in recordingStarted. A counter above 0 means that
// points have been marked, so the operator must confirm first. The frame rate follows the start
// message, for example "XN25" at 25 frames.
void dvCutter::startRecording()
{
    _log.write(u"action", u"REC START pressed");
    if (_counter > 0) {
        _log.write(u"dialog", u"confirm overwrite");
        if (ask(u"Do you want to overwrite current recording?\nAll elements of this participant will be lost.", u"&Yes",
                u"&No", nullptr, kRecordingQuestion) != 0) {
            _log.write(u"action", u"RECT START canceled");
            return;
        }
        _log.write(u"action", u"REC START confirmed");
    }
    _link->send(u"XR");
    vcore::str rate;
    rate.sprintf(u"XN%d", static_cast<int>(dvReplay_framesPerSecond()));
    _link->send(rate);
}

void dvCutter::recordingStarted()
{
    _duplicateAllowed = false;
    _live = true;
    // Reset before the state shows its buttons: a new recording begins with START, not END.
    _counter = 0;
    _copySource = -1;
    setMenu(1);
    _elements->prepareRecording();
    const int r = dvReplay_startRecord(nullptr);
    vcore::str line;
    line.sprintf(u"rec started = %d", r);
    _log.write(u"state", line);
}

void dvCutter::stopRecording()
{
    _log.write(u"action", u"REC STOP pressed");
    if (ask(u"Do you want to stop recording?\nAre all elements of this participant done?", u"&Yes", u"&No", nullptr,
            kRecordingQuestion) != 0) {
        _log.write(u"action", u"REC STOP canceled");
        return;
    }
    _log.write(u"action", u"REC STOP confirmed");
    // An odd counter means an element is still open. It is closed at the last frame before the
    // stop goes out: at 5 the counter becomes 6 and the out point of element 3 is sent.
    if (_counter % 2 == 1) {
        ++_counter;
        sendPoint(false, _counter / 2, static_cast<int64_t>(dvReplay_lastFrame()));
    }
    _link->send(u"XS");
}

void dvCutter::recordingStopped()
{
    // Has to be read before setMenu hides the mark buttons. A stop that arrives outside a
    // recording still reaches the library, but leaves length and state as they are.
    const bool recording = visible(bRecord) || visible(bStart) || visible(bEnd);
    if (recording) {
        if (elem_button* c = _elements->item(_elements->current())) {
            // An in point without a later out point marks an element left open, as when the stop
            // did not come through stopRecording; it gets its out point here.
            if (c->in() >= 0 && c->out() < c->in())
                sendPoint(false, c->number(), static_cast<int64_t>(dvReplay_playedFrame()));
        }
        _copySource = -1;
        _elements->setLength(dvReplay_writtenFrame());
    }
    dvReplay_stopRecord();
    if (recording)
        setMenu(2);
    vcore::str line;
    line.sprintf(u"rec stopped  (live=%d)", recording ? 1 : 0);
    _log.write(u"state", line);
}

// The counter numbers the points in turn: 1 is the in point of element 1, 2 its out point, 3 the
// in point of element 2. It stops at 40, so further presses send the out point of element 20
// again.
void dvCutter::mark()
{
    _counter = std::min(_counter + 1, kMaxCounter);
    _duplicateAllowed = _counter % 2 == 0;
    const int64_t frame = static_cast<int64_t>(dvReplay_lastFrame());
    if (_counter % 2 == 1)
        sendPoint(true, (_counter + 1) / 2, frame);
    else
        sendPoint(false, _counter / 2, frame);
    markUpdate();
}

// Brings the counter into line with points from the station. In point 3 has number 5 and out point
// 3 number 6; a set point raises the counter to its number, a removed one lowers it to just below.
// The echo of a point from mark changes nothing, since the counter is already there.
void dvCutter::pointTaken(int element, bool in, int64_t frame)
{
    const int a = in ? 2 * element - 1 : 2 * element;
    if (frame >= 0 && _counter < a)
        _counter = a;
    else if (frame < 0 && _counter >= a)
        _counter = a - 1;
    else
        return;
    _duplicateAllowed = _counter >= 2 && _counter % 2 == 0;
    markUpdate();
}

void dvCutter::undo()
{
    _counter = std::min(_counter, kMaxCounter);
    vcore::str text;
    // Removes the newest point: with the counter at 5 this is "XI03-1", at 4 it is "XO02-1".
    text.sprintf(u"%c%c%02d%d", u'X', _counter % 2 == 1 ? u'I' : u'O', (_counter + 1) / 2, -1);
    if (_counter > 0)
        --_counter;
    _duplicateAllowed = _counter >= 2 && _counter % 2 == 0;
    _link->send(text);
    markUpdate();
}

void dvCutter::duplicate()
{
    if (!_duplicateAllowed || _counter >= kMaxCounter - 2)
        return;
    // The counter is even here, so this is the last finished element: 4 gives 2, and the copy
    // becomes element 3 with the counter at 6.
    const int n = (_counter + 1) / 2;
    _duplicateAllowed = false;
    _counter += 2;
    const elem_button* last = _elements->item(n);
    const int64_t in = last ? last->in() : -1;
    const int64_t out = last ? last->out() : -1;
    sendPoint(true, n + 1, in);
    sendPoint(false, n + 1, out);
    markUpdate();
}

// The library holds the paused state; this and resumePlay change it together with the caption, so
// the two stay in step.
void dvCutter::pausePlay()
{
    if (dvReplay_paused())
        return;
    dvReplay_pause();
    _buttons[bPause]->setCaption(u"RESUME");
}

void dvCutter::resumePlay()
{
    if (!dvReplay_paused())
        return;
    dvReplay_resume();
    _buttons[bPause]->setCaption(u"PAUSE");
}

// Moves the in point to the frame on display, unless that lies beyond the out point. The shortened
// range is then loaded paused and sought to its new first frame, so the operator sees the cut.
// trimOut does the same at the other end.
void dvCutter::trimIn()
{
    elem_button* c = _elements->item(_elements->current());
    if (!c)
        return;
    const int64_t p = static_cast<int64_t>(dvReplay_playedFrame());
    if (p > c->out())
        return;
    sendPoint(true, c->number(), p);
    enterPlayback();
    pausePlay();
    dvReplay_replay(static_cast<int>(p), static_cast<int>(c->out()), nullptr);
    dvReplay_seekPosition(static_cast<uint64_t>(p));
}

void dvCutter::trimOut()
{
    elem_button* c = _elements->item(_elements->current());
    if (!c)
        return;
    const int64_t p = static_cast<int64_t>(dvReplay_playedFrame());
    if (p < c->in())
        return;
    sendPoint(false, c->number(), p);
    enterPlayback();
    pausePlay();
    dvReplay_replay(static_cast<int>(c->in()), static_cast<int>(p), nullptr);
    dvReplay_seekPosition(static_cast<uint64_t>(p));
}

void dvCutter::split()
{
    elem_button* c = _elements->item(_elements->current());
    if (!c)
        return;
    const int64_t p = static_cast<int64_t>(dvReplay_playedFrame());
    // Both parts need a frame of their own beyond the cut, so the first and last frames are
    // refused.
    if (!(c->in() < p && p < c->out())) {
        say(u"Cannot split the element on this position!");
        return;
    }
    const int e = _elements->firstFree();
    if (e <= 0)
        return;
    // Kept before the first send: with no station connected that point comes straight back and may
    // already have replaced the out point. An element from 100 to 200 split at 150 becomes 100 to
    // 150, and the new one 150 to 200.
    const int64_t out = c->out();
    sendPoint(false, c->number(), p);
    sendPoint(true, e, p);
    sendPoint(false, e, out);
    _elements->select(e);
    enterPlayback();
    dvReplay_replay(static_cast<int>(p), static_cast<int>(out), nullptr);
}

void dvCutter::copy()
{
    const elem_button* c = _elements->item(_elements->current());
    // Compared as unsigned numbers: an element without points (both -1) may be copied too.
    if (c && static_cast<uint64_t>(c->in()) != 0 && static_cast<uint64_t>(c->out()) >= static_cast<uint64_t>(c->in())) {
        // Only the number is remembered. The points are read when insert runs, so a trim made in
        // between is carried over.
        _copySource = c->number();
        return;
    }
    say(u"Cannot copy this element!");
}

void dvCutter::insert()
{
    const int answer = ask(u"Do you want to insert a new element?", u"&Insert", u"&Overwrite", u"&Cancel", 0);
    if (answer != 0 && answer != 1)
        return;
    const uint64_t p = dvReplay_playedFrame();
    int64_t in = -1;
    int64_t out = -1;
    // Inside the recording the new element starts as the single frame on display; beyond its end
    // it starts without points. A remembered copy source replaces either and is used once.
    if (p < _elements->length())
        in = out = static_cast<int64_t>(p);
    if (_copySource >= 1) {
        if (const elem_button* source = _elements->item(_copySource)) {
            in = source->in();
            out = source->out();
        }
        _copySource = -1;
    }
    const int d = _elements->current();
    if (answer == 1 && d > 0) {
        sendPoint(true, d, in);
        sendPoint(false, d, out);
        return;
    }
    // Every point the insert moves is sent through changeIn and changeOut.
    _elements->insertElement(in, out);
}

void dvCutter::remove()
{
    if (ask(u"Delete the current element?", u"&Yes", u"&No", nullptr, 0) != 0)
        return;
    _elements->deleteElement();
    goLive();
}

void dvCutter::pause()
{
    // Stop is enabled only while recording, so a click on the video or the pause key cannot start
    // a replay then.
    if (visible(bStopRecording) && _buttons[bStopRecording]->isEnabled())
        return;
    if (visible(bInsert) && !visible(bPause))
        setMenu(3);
    if (!dvReplay_playing())
        elementReplay(_elements->current());
    else if (dvReplay_paused())
        resumePlay();
    else
        pausePlay();
}

void dvCutter::speed(double s, const char16_t* caption)
{
    if (!shown(caption))
        setMenu(3);
    if (dvReplay_playing())
        resumePlay();
    else
        elementReplay(_elements->current());
    // Must come last, since elementReplay sets the speed back to 1.
    dvReplay_setSpeed(s);
}

// An element lacking a point, or with its points reversed, is ignored. The pause is lifted first,
// so a replay started after a trim runs and the button reads "PAUSE" again.
void dvCutter::elementReplay(int n)
{
    const elem_button* e = _elements->item(n);
    if (!e || e->in() < 0 || e->out() < e->in())
        return;
    resumePlay();
    enterPlayback();
    dvReplay_replay(static_cast<int>(e->in()), static_cast<int>(e->out()), nullptr);
    dvReplay_setSpeed(1);
}

void dvCutter::timePoint(int64_t frame, int flags)
{
    const uint64_t length = _elements->length();
    if (length > 0) {
        if (flags & kChooseElement) {
            // Elements may overlap; the lowest number that contains the frame wins.
            for (int n = 1; n <= _elements->count(); ++n) {
                const elem_button* e = _elements->item(n);
                if (e->in() <= frame && frame <= e->out()) {
                    _elements->select(n);
                    break;
                }
            }
        }
        // The range is the current element if it holds the frame, else the whole recording. With
        // 1000 frames and a current element from 100 to 200, frame 150 gives 100 to 200 and frame
        // 500 gives 0 to 999.
        int64_t from = 0;
        int64_t to = static_cast<int64_t>(length) - 1;
        if (const elem_button* c = _elements->item(_elements->current())) {
            if (c->in() <= frame && frame <= c->out()) {
                from = c->in();
                to = c->out();
            }
        }
        enterPlayback();
        pausePlay();
        dvReplay_replay(static_cast<int>(from), static_cast<int>(to), nullptr);
        dvReplay_seekPosition(static_cast<uint64_t>(std::max<int64_t>(frame, 0)));
    }
    _copySource = -1;
}

void dvCutter::step(int frames)
{
    if (!dvReplay_playing())
        return;
    // Going through timePoint pauses the playback and chooses the range anew, so stepping past the
    // end of an element goes on into the whole recording.
    timePoint(static_cast<int64_t>(dvReplay_playedFrame()) + frames, 0);
}

void dvCutter::goLive()
{
    _live = true;
    resumePlay();
    dvReplay_live();
    // With a recorded length there is still something to edit, so the element operations stay
    // available under the live picture.
    setMenu(_elements->length() > 0 ? 2 : 0);
}

void dvCutter::previousElement()
{
    goLive();
    const int c = _elements->current();
    if (c >= 2)
        _elements->select(c - 1);
}

void dvCutter::nextElement()
{
    goLive();
    const int c = _elements->current();
    if (c < kElements)
        _elements->select(c + 1);
}

void dvCutter::participantChanged()
{
    _counter = 0;
    _elements->clearAll();
    // Leaves the recording state before "XS" goes out. The message may come straight back, and
    // recordingStopped would otherwise take this for the end of a recording and go to state 2.
    setMenu(0);
    _log.write(u"action", u"REC termination");
    _link->send(u"XS");
    goLive();
    repaint();
}

void dvCutter::stopQuestion()
{
    if (ask(u"Stop Recording?", u"&Yes", u"&No", nullptr, kRecordingQuestion) == 0)
        _link->send(u"XS");
}

void dvCutter::restartPicture()
{
    dvReplay_done();
    dvReplay_init(_video->winId());
    setMenu(0);
}

// The signal carries the frame as two ints, which are joined again here, as in changeIn and
// changeOut.
void dvCutter::onPoint(int low, int high, int flags)
{
    timePoint(brisco::frameOf(low, high), flags);
}

void dvCutter::onElement(int n)
{
    elementReplay(n);
}

void dvCutter::changeIn(int n, int low, int high)
{
    sendPoint(true, n, brisco::frameOf(low, high));
}

void dvCutter::changeOut(int n, int low, int high)
{
    sendPoint(false, n, brisco::frameOf(low, high));
}

void dvCutter::videoClicked()
{
    pause();
}

void dvCutter::videoWheel(int notches)
{
    step(notches);
}
