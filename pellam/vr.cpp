// The host window's start-up, its engine, its layout and the link's hand-over to the window.

#include "pellam/vr.h"

#include "framework/core/iniFile.h"
#include "framework/win/app.h"
#include "platform/sys/kernel.h"
#include "platform/sys/systemTime.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <memory>

namespace {

// A tool window above the others, without frame.
constexpr uint32_t kWindowFlags = 0x18100000;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Labels: text centred both ways.
constexpr int kCentred = 5;
// Lines of the link executed in one turn of the message loop.
constexpr size_t kBatch = 64;
// How often the host looks whether a station serves it.
constexpr int kServedCheck = 250;

constexpr uint32_t kRecordMarkColor = 0xFFFF0000;
constexpr uint32_t kTimeColor = 0xFF202020;

} // namespace

vr::vr(const vcore::str& options, vrEngines& engines, uint16_t linkPort)
    : vwin::vWidget(u"Pellam", kWindowFlags, nullptr), m_engines(engines), m_options(options),
      m_log(u"", vcore::file::openAlways), m_video(*this), m_recordMark(this, u"R", kCentred),
      m_timeLabel(this, u"00:00.00", kCentred), m_link(*this, linkPort)
{
    SYSTEMTIME t{};
    GetLocalTime(&t);
    vcore::str logName;
    logName.sprintf(u"Pellam_%04d%02d%02d.log", t.wYear, t.wMonth, t.wDay);
    // The day's earlier lines stay; a file that cannot be opened is made anew.
    if (m_log.open(logName))
        m_log.seek(m_log.len());
    else
        m_log.create(logName);

    setEraseColor(0);
    m_labelFont.create(u"Courier New", 25, 100, 0, 100, 0);
    for (vwin::vLabel* label : {&m_recordMark, &m_timeLabel}) {
        label->setFont(m_labelFont);
        label->setEraseColor(0);
        label->hide();
    }
    m_recordMark.setTextColor(kRecordMarkColor);
    m_timeLabel.setTextColor(kTimeColor);

    vcore::iniFile video(u"video.ini");
    m_osd = video.defined(u"video.osd") && video.get(u"video.osd").getB();

    setGeometry(GetSystemMetrics(SM_CXSCREEN) - kWidth, 0, kWidth, kHeight);
    // A host nobody serves never stays behind: with no station for a while it ends (timer 4).
    startTimer(4, kServedCheck);
    chooseEngine();
    // The time without a station counts from when the host can first reach one: a camera slow
    // to start on a busy machine is no station's absence.
    m_lastServed = GetTickCount64();
    if (!m_engine) {
        // Nothing connects and no other timer runs.
        hide();
        return;
    }
    layout();
    show();
    m_link.start();
    startTimer(1, 100);
    startTimer(2, 1000);
}

vr::~vr()
{
    // Lines handed over but never executed go with the link.
    m_link.close();
    killTimers();
    m_engine.reset();
}

void vr::chooseEngine()
{
    if (vcore::file::exist(u"rtsp.ini")) {
        m_engine = m_engines.pluginEngine(u"Halsted.dll", m_video, m_link);
    } else {
        m_engine = m_engines.dvEngine(m_video);
        if (!m_engine || !m_engine->started())
            m_engine = m_engines.pluginEngine(u"Varnell.dll", m_video, m_link);
    }
    if (m_engine && !m_engine->started())
        m_engine.reset();
}

void vr::swapEngine()
{
    m_link.close();
    m_engine.reset();
    updateRecordMark();
    m_engineKind = !m_engineKind;
    // What the old engine drew goes.
    m_video.setEraseColor(0);
    m_video.invalidate();
    invalidate();
    Sleep(100);
    // The new engine stays, even one that did not start; only where there is no DV engine at
    // all does the plug-in engine take its place, as at start-up.
    if (!m_engineKind)
        m_engine = m_engines.dvEngine(m_video);
    if (!m_engine)
        m_engine = m_engines.pluginEngine(u"Varnell.dll", m_video, m_link);
    layout();
    m_link.start();
}

void vr::layout()
{
    const int w = std::max(1, width());
    const int h = height();
    int lines = 0;
    if (m_lineLock.lock(1000)) {
        lines = m_lineCount;
        m_lineLock.unlock();
    }
    const int videoHeight = std::max(1, h - lines * (h / 10));
    m_video.setGeometry(0, 0, w, videoHeight);
    if (m_engine)
        m_engine->resize(w, videoHeight, m_options.findStr(u"ASPECT") >= 0 ? 1 : 0);
    m_recordMark.setGeometry(w - 17, 0, 17, 20);
    m_recordMark.raise();
    m_timeLabel.setGeometry((w - 120) / 2, 0, 120, 20);
    m_timeLabel.raise();
    invalidate();
}

void vr::resizeEvent(int, int)
{
    layout();
}

bool vr::closeEvent()
{
    m_engine.reset();
    return true;
}

void vr::logLine(const vcore::str& line)
{
    if (!m_log.opened())
        return;
    SYSTEMTIME t{};
    GetLocalTime(&t);
    vcore::str stamped;
    stamped.sprintf(u"%02d:%02d:%02d.%03d: %s\r\n", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, line.getWCStr());
    uint32_t done = 0;
    m_log.write(stamped.getStr(), stamped.len(), &done);
}

void vr::updateRecordMark()
{
    m_recordMark.show(m_engine && m_engine->isRecording());
}

bool vr::userEvent(int n, WPARAM, LPARAM)
{
    if (n != vrLink::entriesWaiting)
        return false;
    for (vrLink::entry& e : m_link.take(kBatch)) {
        switch (e.kind) {
        case vrLink::event::line:
            m_lineSeen = true;
            execute(e.text);
            break;
        case vrLink::event::opened:
            // From now on the controller places the window.
            m_freeFloating = false;
            m_linkUp = true;
            m_lineSeen = false;
            m_openedAt = GetTickCount64();
            break;
        case vrLink::event::lost:
            // The time without a station counts from here.
            if (served())
                m_lastServed = GetTickCount64();
            m_linkUp = false;
            hide();
            break;
        }
    }
    return true;
}

bool vr::served() const
{
    // A station that refuses the host closes the connection at once, before any line.
    return m_linkUp && (m_lineSeen || GetTickCount64() - m_openedAt >= kRefusalTime);
}

void vr::checkServed()
{
    const uint64_t now = GetTickCount64();
    if (served()) {
        m_lastServed = now;
        return;
    }
    if (now - m_lastServed <= kUnservedTime)
        return;
    std::printf("Pellam: no station for %d s, ending\n", static_cast<int>(kUnservedTime / 1000));
    std::fflush(stdout);
    killTimers();
    m_engine.reset();
    vwin::quit(0);
}
