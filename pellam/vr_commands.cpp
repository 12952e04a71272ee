// The commands of the host link: each line the controller sends, executed on the window's thread.

#include "pellam/vr.h"

#include "platform/user/window.h"
#include "replay/hostlink/hostLinkLine.h"

#include <algorithm>
#include <cstdio>

namespace {

// The farthest a window is placed from the screen's origin, either way.
constexpr int kFarthest = 32768;

// The window's place and size as the controller asked, bounded before any arithmetic: the place
// within ±32768, the size within the screen's (a window larger than the screen only costs memory
// and time to paint).
struct boundedGeometry {
    int x;
    int y;
    int w;
    int h;
};

boundedGeometry geometryOf(const hostLinkLine& cmd)
{
    const int screenW = std::max(1, GetSystemMetrics(SM_CXSCREEN));
    const int screenH = std::max(1, GetSystemMetrics(SM_CYSCREEN));
    const int w = cmd.integer(3);
    const int h = cmd.integer(4);
    return {std::clamp(cmd.integer(1), -kFarthest, kFarthest), std::clamp(cmd.integer(2), -kFarthest, kFarthest),
            w ? std::clamp(w, 1, screenW) : 0, h ? std::clamp(h, 1, screenH) : 0};
}

// The commands that act on the engine; without one they do nothing.
bool needsEngine(const hostLinkLine& cmd)
{
    for (const char16_t* word : {u"record", u"stopRecord", u"stop", u"live", u"play", u"pause", u"speed", u"step",
                                 u"zoom", u"midpos", u"start"})
        if (cmd.is(word))
            return true;
    return false;
}

} // namespace

void vr::execute(const vcore::str& line)
{
    const hostLinkLine cmd(line);
    logLine(line);

    if (cmd.is(u"window_geometry")) {
        const boundedGeometry g = geometryOf(cmd);
        if (g.w && g.h) {
            setGeometry(g.x, g.y, g.w, g.h);
            layout();
            raise();
        } else {
            move(g.x, g.y, false);
        }
        return;
    }
    if (cmd.is(u"window_show")) {
        if (cmd.integer(1) == 0) {
            if (m_engine) {
                m_engine->stopReplay();
                updateRecordMark();
            }
            hide();
        } else {
            show();
            raise();
        }
        return;
    }
    if (cmd.is(u"window_focus")) {
        if (cmd.integer(1))
            raiseTopMost();
        else
            raiseNoTopMost();
        return;
    }
    if (cmd.is(u"window_message")) {
        showMessages(line);
        return;
    }
    if (cmd.is(u"control")) {
        m_control = cmd.integer(1) != 0;
        std::printf("Control: %s\n", m_control ? "on" : "off");
        std::fflush(stdout);
        return;
    }
    if (cmd.is(u"offset")) {
        vcore::str reply;
        reply.sprintf(u"diffenrence;%.3f\n", m_startReference - cmd.real(1));
        m_link.send(reply);
        return;
    }
    if (cmd.is(u"osd")) {
        m_osd = cmd.integer(1) > 0;
        return;
    }
    if (cmd.is(u"done")) {
        startTimer(3, 50);
        return;
    }
    // "window_parent", "seek" and unknown words are only logged.
    if (!needsEngine(cmd) || !m_engine)
        return;

    if (cmd.is(u"record")) {
        m_startReference = 0;
        m_offset = -1;
        m_engine->record(cmd.text(1));
    } else if (cmd.is(u"stopRecord")) {
        m_engine->stopRecord();
    } else if (cmd.is(u"stop")) {
        m_engine->stopRecord();
        m_from = 0;
        m_to = 0;
    } else if (cmd.is(u"live")) {
        m_engine->stopReplay();
    } else if (cmd.is(u"play")) {
        m_from = cmd.real(2);
        m_to = cmd.real(3);
        if (m_to > m_from && m_from >= 0) {
            // Until the replay's first picture the engine still tells where the live picture
            // stood: the position at the start counts as reported, so the first report is the
            // replay's own.
            if (m_engine->play(cmd.text(1), m_from, m_to))
                m_lastPosition = m_engine->getposition();
        } else {
            m_engine->stopReplay();
        }
    } else if (cmd.is(u"pause")) {
        m_engine->pause();
    } else if (cmd.is(u"speed")) {
        m_engine->speed(cmd.real(1));
    } else if (cmd.is(u"step")) {
        m_engine->step(cmd.real(1));
    } else if (cmd.is(u"zoom")) {
        m_engine->zoom(cmd.real(1));
    } else if (cmd.is(u"midpos")) {
        if (cmd.count() < 3)
            m_engine->midposition(0.5, 0.5);
        else
            m_engine->midposition(cmd.real(1), cmd.real(2));
    } else if (cmd.is(u"start")) {
        m_startReference = m_engine->getposition();
        m_offset = cmd.real(1);
        vcore::str reply;
        reply.sprintf(u"started;%.3f;%.3f\n", m_offset, m_startReference);
        m_link.send(reply);
    }
    // The mark follows whatever the engine now says.
    updateRecordMark();
}

void vr::showMessages(const vcore::str& line)
{
    vcore::str text(line);
    std::printf("message: %s\n", text.getStr());
    std::fflush(stdout);
    // Painting holds the lock only while it draws the bands, on this same thread, so the wait
    // always ends: the lines are never changed unguarded, and never dropped.
    while (!m_lineLock.lock(1000)) { }
    m_message = line;
    const int fields = m_fields.splitStr(m_message);
    int lines = fields - 1;
    // "window_message;" with one empty text shows no band either.
    if (lines == 1 && m_fields[1].len() == 0)
        lines = 0;
    m_lineCount = std::min(std::max(lines, 0), maxBands);
    m_lineLock.unlock();
    layout();
    repaint();
}
