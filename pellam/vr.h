#pragma once

#include "framework/core/file.h"
#include "framework/core/semaphore.h"
#include "framework/core/str.h"
#include "framework/core/strtokens.h"
#include "framework/win/vFont.h"
#include "framework/win/vLabel.h"
#include "framework/win/vWidget.h"
#include "pellam/VideoReplayBase.h"
#include "pellam/videoframe.h"
#include "pellam/vrEngines.h"
#include "pellam/vrLink.h"

#include <cstdint>
#include <memory>

// The replay host's window: a small window at the top right of the primary screen that hosts one
// replay engine, connects to its controller over the host link and obeys the lines that come
// there. Under the video it shows the controller's message lines as coloured bands, a red "R"
// while the engine records and, when "video.ini" asks for it, the time since the start
// reference. Until the link first opens the window floats freely and can be dragged. With no
// station serving it for five seconds (none listening, or one that refuses it) the host ends its
// message loop.
//
// Everything runs on the window's thread: the link's service thread only gathers lines and
// hands them, with the link's openings and losses, in arrival order to the window, which
// executes them (vrLink). So engine calls and window operations never overlap, and the plug-in's
// window, which lives on this thread, is always served.
class vr : public vwin::vWidget {
public:
    // At most this many message lines are shown, the first of the line (the newest) first, so
    // the video keeps at least a tenth of the window.
    static constexpr int maxBands = 9;
    // A host that no station served for longer ends: a station killed or gone for good leaves
    // no host behind, while one restarted within that time finds its host still there.
    static constexpr uint64_t kUnservedTime = 5000;
    // A connection that lasts this long without a line still counts as served; one closed
    // sooner without a line was refused.
    static constexpr uint64_t kRefusalTime = 1000;

    // Starts the host: the window, the engine `engines` builds (borrowed; it outlives the
    // window) and, with an engine, the link to 127.0.0.1 on `linkPort` and the timers. Only
    // "ASPECT" in `options` counts: it asks the engine to keep the picture's aspect.
    vr(const vcore::str& options, vrEngines& engines, uint16_t linkPort);
    // The link ends first, so nothing arrives while the rest goes.
    ~vr() override;

    // Executes one line of the link: logs it and acts on its word.
    void execute(const vcore::str& line);
    // Places the video window, the engine's video and the labels for the window's size and the
    // message lines.
    void layout();
    // The message lines of a "window_message" line.
    void showMessages(const vcore::str& line);

    // Null when there is none.
    VideoReplayBase* engine() const { return m_engine.get(); }
    videoframe& video() { return m_video; }
    vwin::vLabel& recordMark() { return m_recordMark; }
    vwin::vLabel& timeLabel() { return m_timeLabel; }
    vrLink& hostLink() { return m_link; }
    bool freeFloating() const { return m_freeFloating; }
    // The lines shown.
    int lineCount() const { return m_lineCount; }

protected:
    bool closeEvent() override;
    void resizeEvent(int w, int h) override;
    void wheelEvent(vwin::vWheelEvent& e) override;
    void mouseEvent(vwin::vMouseEvent& e) override;
    void keyEvent(vwin::vKeyEvent& e) override;
    void timerEvent(char id) override;
    void paintEvent(vwin::vPainter& painter) override;
    // The link's hand-over.
    bool userEvent(int n, WPARAM wParam, LPARAM lParam) override;

private:
    friend class videoframe;

    // Builds the engine the working directory asks for; none when it did not start.
    void chooseEngine();
    // F6: the other engine, on a link opened afresh.
    void swapEngine();
    void logLine(const vcore::str& line);
    void updateRecordMark();
    void reportPosition();
    void showTime();
    void reportPlugged();
    void drawBands(vwin::vPainter& painter);
    // Whether a station serves the host now: the link is up and was not refused.
    bool served() const;
    // Timer 4: ends the host when no station served it for kUnservedTime.
    void checkServed();

    vcore::semaphore m_lineLock;
    vrEngines& m_engines;
    std::unique_ptr<VideoReplayBase> m_engine;
    double m_lastPosition = 0;
    double m_from = 0;
    double m_to = 0;
    double m_startReference = 0;
    double m_offset = -1;
    vcore::str m_options;
    bool m_control = false;
    bool m_activity = false;
    // Set: the next F6 builds the plug-in engine on "Varnell.dll"; clear: the DV engine.
    bool m_engineKind = false;
    bool m_freeFloating = true;
    bool m_plugged = false;
    vcore::file m_log;
    vcore::str m_message;
    int m_lineCount = 0;
    vcore::strtokens_var m_fields{u";"};
    videoframe m_video;
    vwin::vFont m_labelFont;
    vwin::vLabel m_recordMark;
    vwin::vLabel m_timeLabel;
    vwin::vFont m_bandFont;
    int m_bandFontHeight = 0;
    bool m_osd = false;
    // What the window's thread knows of the link, from the link's events.
    bool m_linkUp = false;
    bool m_lineSeen = false;
    uint64_t m_openedAt = 0;
    uint64_t m_lastServed = 0;
    vrLink m_link;
};
