/*
 * Runs a GStreamer pipeline around rtspsrc as the RTSP client of a live stream and turns its
 * signals and bus messages into answers to the controller's requests. Describe starts the
 * pipeline, a setup records a decision under the session's lock and wakes the thread held at that
 * stream, and play refuses the streams left undecided and starts the media. Received H.264 video
 * then passes through a depayloader and an appsink into its stream's object, while other media is
 * discarded. Subsessions have to be initiated before their setup and set up in ascending index
 * order; teardown has to be requested before the session is destroyed.
 */
#include "strelka/CGstRtspSession.h"

#include "platform/sys/debugLog.h"
#include "strelka/BasicTaskScheduler.h"
#include "strelka/CLive555UsageEnv.h"
#include "strelka/CNalUnitSource.h"
#include "strelka/MediaSession.h"
#include "strelka/rtspUrl.h"

#include <gio/gio.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/rtsp/gstrtspmessage.h>
#include <gst/rtsp/gstrtsptransport.h>
#include <gst/sdp/gstsdpmessage.h>

#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <sys/socket.h>

// rtspsrc runs the whole RTSP dialogue on a thread of its own: DESCRIBE, then SETUP of each
// stream it is allowed to set up, and PLAY when the pipeline goes to PLAYING. The stream's
// controller asks for each step in turn instead, so the dialogue is held at every stream's
// "select-stream" until the controller has decided on it: that SETUP is then sent, and its
// success is known when rtspsrc moves on to the next stream or finishes opening. Answers,
// NAL units and BYEs are posted to the stream's event loop; nothing here calls the
// controller on GStreamer's threads.

namespace {

// rtspsrc reorders packets for this long, like a receiver's reordering buffer.
constexpr guint kReorderingLatencyMs = 100;

// The outcome of the first attempt is kept for the life of the process: a later call gets the same
// verdict and text without trying again, and error comes back empty on success. Concurrent first
// callers wait in call_once until the outcome is written.
bool initGStreamer(std::string& error)
{
    static std::once_flag once;
    static bool ready = false;
    static std::string failure;
    std::call_once(once, [] {
        GError* gerror = nullptr;
        ready = gst_init_check(nullptr, nullptr, &gerror);
        if (!ready)
            failure = gerror ? gerror->message : "GStreamer cannot start";
        if (gerror)
            g_error_free(gerror);
    });
    error = failure;
    return ready;
}

// Microseconds on a clock that does not jump when the wall clock is set, so the gap between two
// readings cannot come out negative.
int64_t monotonicUs()
{
    return g_get_monotonic_time();
}

class CGstRtspSession;

// One subsession's reception: its NAL units for the sink, its reception figures and its BYE.
class CGstRtspStream final : public CNalUnitSource, public RTPSource, public RTCPInstance {
public:
    CGstRtspStream(CGstRtspSession& session, unsigned index, bool h264Video);

    unsigned index() const { return m_index; }
    bool h264Video() const { return m_h264Video; }

    bool receptionStats(RTPReceptionStats& stats) const override;
    void setByeHandler(ByeHandler* handler, void* clientData) override;

    // From GStreamer's threads.
    void noteArrival();
    void bye();

private:
    void runBye();

    // The owner: this object lives in the session's m_streams, so the reference holds as long as
    // the object does.
    CGstRtspSession& m_session;
    const unsigned m_index;
    const bool m_h264Video;

    // Guards the fields below, which GStreamer's threads share with the callers of receptionStats
    // and setByeHandler. This class lets it go before it takes the session's lock or calls a
    // handler, so the two locks do not nest here.
    mutable std::mutex m_lock;
    ByeHandler* m_byeHandler = nullptr;
    void* m_byeClientData = nullptr;

    // Arrival of RTP packets, for the gaps between them.
    int64_t m_lastArrivalUs = 0;
    uint64_t m_arrivals = 0;
    // Means nothing until a second packet has arrived. That packet sets it whatever its gap, so
    // the initial zero is not taken for a minimum.
    int64_t m_minGapUs = 0;
    int64_t m_maxGapUs = 0;
    int64_t m_totalGapsUs = 0;
};

class CGstRtspSession final : public CRtspSession {
public:
    CGstRtspSession(BasicTaskScheduler& scheduler, CLive555UsageEnv& env)
        : m_scheduler(scheduler)
        , m_env(env)
    {
    }
    ~CGstRtspSession() override;

    bool open(const std::string& url, const std::string& applicationName);

    void sendDescribe(ResponseHandler handler) override;
    bool initiate(MediaSubsession& subsession) override;
    unsigned increaseReceiveBufferTo(MediaSubsession& subsession, unsigned size) override;
    void sendSetup(MediaSubsession& subsession, ResponseHandler handler) override;
    void sendPlay(MediaSession& session, double start, double end, float scale,
                  const std::string& absStart, const std::string& absEnd,
                  ResponseHandler handler) override;
    void sendTeardown(MediaSession& session) override;

    BasicTaskScheduler& scheduler() { return m_scheduler; }
    // rtpbin's session of one stream, with a reference the caller drops; null before SETUP.
    GObject* rtpSession(unsigned index) const;

private:
    void answer(ResponseHandler handler, int resultCode, const std::string& resultString);
    // Under m_lock: the handler waiting for a SETUP, taken.
    ResponseHandler takeSetup();
    void failPending(int resultCode, const std::string& reason);
    CGstRtspStream* stream(unsigned index);

    // GStreamer's callbacks.
    static void onSdp(GstElement*, GstSDPMessage* sdp, gpointer self);
    static gboolean onSelectStream(GstElement*, guint index, GstCaps*, gpointer self);
    static gboolean onBeforeSend(GstElement*, GstRTSPMessage* request, gpointer self);
    static void onNewManager(GstElement*, GstElement* manager, gpointer self);
    static void onManagerPadAdded(GstElement*, GstPad* pad, gpointer self);
    static void onByeSsrc(GstElement*, guint session, guint ssrc, gpointer self);
    static void onPadAdded(GstElement*, GstPad* pad, gpointer self);
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer self);
    static GstFlowReturn onNewSample(GstAppSink* sink, gpointer stream);
    static void onEos(GstAppSink* sink, gpointer stream);
    static GstPadProbeReturn onRtpArrival(GstPad*, GstPadProbeInfo* info, gpointer stream);

    bool selectStream(unsigned index);
    void linkStream(GstPad* pad);
    void handleError(GstMessage* message);
    void handleProgress(GstMessage* message);

    BasicTaskScheduler& m_scheduler;
    CLive555UsageEnv& m_env;
    // Messages of GStreamer may quote it; they reach the log without its password.
    std::string m_url;
    GstElement* m_pipeline = nullptr;
    // Borrowed: the pipeline took over the source's floating reference when it was added.
    GstElement* m_source = nullptr;

    // Guards the fields below. It is not recursive, so pipeline state changes and failPending are
    // called without it: the callbacks they set off, or failPending itself, take it again.
    mutable std::mutex m_lock;
    // selectStream sleeps on this until m_decidedBelow or m_closing lets it go, so code that
    // changes either has to notify.
    std::condition_variable m_decided;
    // Holds a reference of its own, replaced when rtspsrc makes another manager and dropped in the
    // destructor.
    GstElement* m_manager = nullptr;
    // Entries are added by initiate and stay until the session dies, because pad probes and
    // appsink callbacks hold bare pointers to them.
    std::map<unsigned, std::unique_ptr<CGstRtspStream>> m_streams;
    // A stored handler is moved out under the lock by the event that answers it, so one request is
    // not answered twice.
    ResponseHandler m_describe;
    ResponseHandler m_setup;
    unsigned m_setupIndex = 0;
    ResponseHandler m_play;
    bool m_described = false;
    // Set when rtspsrc has finished opening; no further SETUP can be had from it.
    bool m_opened = false;
    // Stays set after the first failure: later SETUP and PLAY requests are answered at once with
    // the stored code and reason.
    bool m_failed = false;
    // Divides the two treatments of an error message: before PLAY has succeeded it fails the
    // pending requests, afterwards it ends the streams.
    bool m_playing = false;
    bool m_closing = false;
    bool m_teardownWanted = false;
    // Streams rtspsrc asked about, streams chosen, and the index below which all is decided.
    std::set<unsigned> m_asked;
    std::set<unsigned> m_selected;
    unsigned m_decidedBelow = 0;
    // The first failure since the last request.
    int m_errorCode = 0;
    std::string m_error;
};

// --- CGstRtspStream ----------------------------------------------------------------------------

CGstRtspStream::CGstRtspStream(CGstRtspSession& session, unsigned index, bool h264Video)
    : CNalUnitSource(session.scheduler())
    , m_session(session)
    , m_index(index)
    , m_h264Video(h264Video)
{
}

// The first packet opens no gap. Arrivals at 0, 20000 and 25000 microseconds give gaps of 20000
// and 5000, so the minimum is 5000, the maximum 20000 and the total 25000.
void CGstRtspStream::noteArrival()
{
    const int64_t now = monotonicUs();
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_arrivals > 0) {
        const int64_t gap = now - m_lastArrivalUs;
        if (m_arrivals == 1 || gap < m_minGapUs)
            m_minGapUs = gap;
        if (gap > m_maxGapUs)
            m_maxGapUs = gap;
        m_totalGapsUs += gap;
    }
    m_lastArrivalUs = now;
    ++m_arrivals;
}

// Gaps come from the probe's own timing, packet and byte counts from rtpbin. False means that no
// packet has arrived or that rtpbin gives no figures. The gap fields may already be written by
// then, so stats is to be used on true alone.
bool CGstRtspStream::receptionStats(RTPReceptionStats& stats) const
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_arrivals == 0)
            return false;
        stats.minInterPacketGapUS = m_minGapUs;
        stats.maxInterPacketGapUS = m_maxGapUs;
        stats.totalInterPacketGapsUS = m_totalGapsUs;
    }
    GObject* session = m_session.rtpSession(m_index);
    if (!session)
        return false;
    GstStructure* all = nullptr;
    // This hands over a structure that the caller owns, hence the free once the numbers are read
    // out.
    g_object_get(session, "stats", &all, nullptr);
    g_object_unref(session);
    if (!all)
        return false;

    // The sender this stream receives: the outside source with the most packets.
    guint64 packets = 0;
    guint64 bytes = 0;
    gint lost = 0;
    bool found = false;
    const GValue* sources = gst_structure_get_value(all, "source-stats");
    // rtpbin still hands its sources as a GValueArray.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (sources && G_VALUE_HOLDS(sources, g_value_array_get_type())) {
        const GValueArray* array = static_cast<const GValueArray*>(g_value_get_boxed(sources));
        for (guint i = 0; array && i < array->n_values; ++i) {
            const GstStructure* source =
                gst_value_get_structure(g_value_array_get_nth(const_cast<GValueArray*>(array), i));
            gboolean internal = TRUE;
            guint64 received = 0;
            // Passes over rtpbin's own sources, entries that lack a field, and those with no more
            // packets than the best so far. With counts of 40, 900 and 900 the second is taken,
            // since a tie keeps the earlier one. If nothing qualifies, the totals stay zero and
            // the result is still true.
            if (!source || !gst_structure_get_boolean(source, "internal", &internal) ||
                internal || !gst_structure_get_uint64(source, "packets-received", &received) ||
                (found && received <= packets))
                continue;
            found = true;
            packets = received;
            gst_structure_get_uint64(source, "bytes-received", &bytes);
            gst_structure_get_int(source, "packets-lost", &lost);
        }
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    gst_structure_free(all);

    // Kilobytes are of 1000 bytes, so 1,500,000 bytes give 1500.0. Expected packets are received
    // plus lost: 500 received with 20 lost give 520, and 500 with a loss of -3 give 500.
    stats.totNumKBytesReceived = static_cast<double>(bytes) / 1000.0;
    stats.totNumPacketsReceived = static_cast<uint32_t>(packets);
    // Packets counted twice make the loss negative; none is then lost.
    stats.totNumPacketsExpected = static_cast<uint32_t>(packets + (lost > 0 ? lost : 0));
    return true;
}

void CGstRtspStream::setByeHandler(ByeHandler* handler, void* clientData)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_byeHandler = handler;
    m_byeClientData = clientData;
}

void CGstRtspStream::bye()
{
    m_session.scheduler().post([this] { runBye(); });
}

// The handler is read when the posted task runs, not when the BYE arrived, so one changed or
// cleared in between is respected. It is called after the lock is released, which lets it call
// setByeHandler itself.
void CGstRtspStream::runBye()
{
    ByeHandler* handler;
    void* clientData;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        handler = m_byeHandler;
        clientData = m_byeClientData;
    }
    if (handler)
        handler(clientData);
}

// --- CGstRtspSession: requests from the controller ---------------------------------------------

CGstRtspSession::~CGstRtspSession()
{
    {
        // Set under the lock so that a thread about to wait in selectStream cannot miss it. The
        // lock has to be gone before the state change below, since GStreamer's callbacks take it.
        std::lock_guard<std::mutex> guard(m_lock);
        m_closing = true;
    }
    // rtspsrc may wait at a stream for a decision that will not come now.
    m_decided.notify_all();
    if (m_pipeline) {
        // Stopping waits for the streaming threads, so the callbacks that use this session and its
        // streams are over before the pipeline is released and the members are destroyed. This is
        // also the moment rtspsrc sends TEARDOWN, if sendTeardown has allowed it.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline));
        // The handler carries a bare pointer to this session, and the bus would outlive the
        // session if something else held a reference to it.
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_pipeline);
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_manager)
        gst_object_unref(m_manager);
    m_manager = nullptr;
}

// Builds the pipeline but starts no dialogue; that is left to sendDescribe. It has to succeed
// before other requests are made, as they use m_pipeline and m_source unchecked.
bool CGstRtspSession::open(const std::string& url, const std::string& applicationName)
{
    std::string error;
    if (!initGStreamer(error)) {
        m_env.setResultMsg(error.c_str());
        return false;
    }
    m_url = url;
    m_pipeline = gst_pipeline_new(nullptr);
    m_source = gst_element_factory_make("rtspsrc", nullptr);
    if (!m_pipeline || !m_source) {
        m_env.setResultMsg("GStreamer's RTSP source is missing");
        // The source is in no bin yet, so it has to be dropped by hand. A pipeline that was made
        // is left to the destructor.
        if (m_source)
            gst_object_unref(m_source);
        m_source = nullptr;
        return false;
    }
    // UDP is the one transport allowed, so rtspsrc does not fall back to TCP when packets fail to
    // arrive.
    g_object_set(m_source, "location", url.c_str(), "protocols", GST_RTSP_LOWER_TRANS_UDP,
                 "latency", kReorderingLatencyMs, nullptr);
    if (!applicationName.empty())
        g_object_set(m_source, "user-agent", applicationName.c_str(), nullptr);
    // The signals are connected before the first state change, so none is missed.
    g_signal_connect(m_source, "on-sdp", G_CALLBACK(&CGstRtspSession::onSdp), this);
    g_signal_connect(m_source, "select-stream", G_CALLBACK(&CGstRtspSession::onSelectStream),
                     this);
    g_signal_connect(m_source, "before-send", G_CALLBACK(&CGstRtspSession::onBeforeSend), this);
    g_signal_connect(m_source, "new-manager", G_CALLBACK(&CGstRtspSession::onNewManager), this);
    g_signal_connect(m_source, "pad-added", G_CALLBACK(&CGstRtspSession::onPadAdded), this);
    gst_bin_add(GST_BIN(m_pipeline), m_source);

    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline));
    // A synchronous handler runs on the thread that posts the message, so no GLib main loop is
    // needed to deliver it.
    gst_bus_set_sync_handler(bus, &CGstRtspSession::onBusMessage, this, nullptr);
    gst_object_unref(bus);
    return true;
}

// An empty handler is ignored, so callers may pass on whatever they took from a pending slot.
// Posting also makes it possible to answer with m_lock held, as selectStream and handleProgress
// do: the handler runs later on the event loop and may make the next request, which takes the
// lock.
void CGstRtspSession::answer(ResponseHandler handler, int resultCode,
                            const std::string& resultString)
{
    if (!handler)
        return;
    m_scheduler.post([handler = std::move(handler), resultCode, resultString] {
        handler(resultCode, resultString);
    });
}

// Returns before there is an answer: onSdp delivers the description, or failPending the error. The
// handler is stored before the state change because rtspsrc may answer from its own thread before
// that call returns.
void CGstRtspSession::sendDescribe(ResponseHandler handler)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_describe = std::move(handler);
        m_errorCode = 0;
        m_error.clear();
    }
    // Going to PAUSED makes rtspsrc open the stream: DESCRIBE, then the SETUPs we allow.
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        failPending(-1, "the RTSP source does not start");
}

// Call under m_lock. Null means that the index was not initiated.
CGstRtspStream* CGstRtspSession::stream(unsigned index)
{
    auto it = m_streams.find(index);
    return it == m_streams.end() ? nullptr : it->second.get();
}

// Makes the reception object ahead of SETUP, when rtpbin's pads appear and look it up by index.
// One object serves the subsession in all three receiver roles and stays owned by m_streams. A
// second call for the same index hands out the same object.
bool CGstRtspSession::initiate(MediaSubsession& subsession)
{
    const bool h264Video = std::strcmp(subsession.mediumName(), "video") == 0 &&
                           std::strcmp(subsession.codecName(), "H264") == 0;
    std::lock_guard<std::mutex> guard(m_lock);
    CGstRtspStream* reception = stream(subsession.index());
    if (!reception) {
        auto made = std::make_unique<CGstRtspStream>(*this, subsession.index(), h264Video);
        reception = made.get();
        m_streams.emplace(subsession.index(), std::move(made));
    }
    subsession.setReceivers(reception, reception, reception);
    return true;
}

// The size belongs to rtspsrc as a whole, so the subsession does not matter and the call has to
// come before SETUP. The result is what the system reports, not what was asked: Linux caps the
// size at its limit and reports twice the value it set. Zero means that the probe could not be
// made or read.
unsigned CGstRtspSession::increaseReceiveBufferTo(MediaSubsession&, unsigned size)
{
    // rtspsrc makes its sockets during SETUP and asks them for this size; what the system
    // grants such a socket is what a probe socket gets.
    const gint asked = static_cast<gint>(size > INT_MAX ? INT_MAX : size);
    // Clamped above because the property and the socket option are signed: 3,000,000,000 is passed
    // as 2,147,483,647.
    g_object_set(m_source, "udp-buffer-size", asked, nullptr);
    GSocket* probe =
        g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_DATAGRAM, G_SOCKET_PROTOCOL_UDP, nullptr);
    if (!probe)
        return 0;
    gint granted = 0;
    g_socket_set_option(probe, SOL_SOCKET, SO_RCVBUF, asked, nullptr);
    if (!g_socket_get_option(probe, SOL_SOCKET, SO_RCVBUF, &granted, nullptr))
        granted = 0;
    g_object_unref(probe);
    return granted > 0 ? static_cast<unsigned>(granted) : 0;
}

// Decides on this stream and on every lower one. For index 1, m_selected gains 1 and
// m_decidedBelow becomes 2, so stream 1 is accepted and stream 0 is refused unless it was chosen
// earlier. The answer comes later from selectStream, handleProgress or failPending. One SETUP may
// be pending at a time, as there is a single slot for its handler.
void CGstRtspSession::sendSetup(MediaSubsession& subsession, ResponseHandler handler)
{
    const unsigned index = subsession.index();
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_failed) {
        const std::string reason = m_error;
        const int code = m_errorCode;
        guard.unlock();
        answer(std::move(handler), code, reason);
        return;
    }
    // An index equal to the highest one asked about still passes, as rtspsrc is waiting right
    // there. With 0 and 2 in m_asked, a request for 1 is refused because rtspsrc skipped it. After
    // a setup of 1, another for 0 or 1 is refused as already decided.
    if (m_opened || index < m_decidedBelow || (!m_asked.empty() && *m_asked.rbegin() > index)) {
        // rtspsrc has gone past this stream: it offered nothing it could set up for it.
        guard.unlock();
        answer(std::move(handler), -1, "the stream cannot be received");
        return;
    }
    m_setup = std::move(handler);
    m_setupIndex = index;
    m_selected.insert(index);
    m_decidedBelow = index + 1;
    m_errorCode = 0;
    m_error.clear();
    guard.unlock();
    m_decided.notify_all();
}

void CGstRtspSession::sendPlay(MediaSession&, double, double, float, const std::string&,
                              const std::string&, ResponseHandler handler)
{
    // rtspsrc plays the whole session from its start at normal speed, which is all a live
    // stream is ever asked for.
    std::unique_lock<std::mutex> guard(m_lock);
    // Refuses the streams that had no setup: a thread held at stream 2 sees 2 < UINT_MAX, finds 2
    // missing from m_selected and returns false. Without this rtspsrc would stay in its opening
    // and not get to PLAY. It comes before the failure check so that the thread is released in
    // that case too.
    m_decidedBelow = UINT_MAX;
    if (m_failed) {
        const std::string reason = m_error;
        const int code = m_errorCode;
        guard.unlock();
        m_decided.notify_all();
        answer(std::move(handler), code, reason);
        return;
    }
    // handleProgress answers it when the PLAY request completes. As with DESCRIBE, it has to be in
    // place before the state changes.
    m_play = std::move(handler);
    guard.unlock();
    m_decided.notify_all();
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        failPending(-1, "the RTSP source does not play");
}

// Sends nothing by itself: it opens the gate in onBeforeSend, and the request goes out when the
// destructor stops the pipeline. A session destroyed without this call sends no TEARDOWN.
void CGstRtspSession::sendTeardown(MediaSession&)
{
    // rtspsrc sends it when the pipeline stops; it is let through from now on.
    std::lock_guard<std::mutex> guard(m_lock);
    m_teardownWanted = true;
}

// The reference taken under the lock keeps the manager alive while the signal is emitted outside
// it, even if onNewManager replaces the manager meanwhile. The stream's index is used as rtpbin's
// session number.
GObject* CGstRtspSession::rtpSession(unsigned index) const
{
    GstElement* manager;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_manager)
            return nullptr;
        manager = GST_ELEMENT(gst_object_ref(m_manager));
    }
    GObject* session = nullptr;
    g_signal_emit_by_name(manager, "get-internal-session", index, &session);
    gst_object_unref(manager);
    return session;
}

// The slot is cleared explicitly because a moved-from handler need not test as empty, and an empty
// m_setup has to mean that no SETUP is pending.
CGstRtspSession::ResponseHandler CGstRtspSession::takeSetup()
{
    ResponseHandler handler = std::move(m_setup);
    m_setup = nullptr;
    return handler;
}

// The first failure since the last request wins. If an error message brings 404 and a progress
// message then brings -1, m_error is no longer empty and 404 stands. The handlers are moved out
// under the lock, so a second call finds the slots empty and answers nobody. Call it without
// m_lock.
void CGstRtspSession::failPending(int resultCode, const std::string& reason)
{
    ResponseHandler describe;
    ResponseHandler setup;
    ResponseHandler play;
    std::string text;
    int code;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_failed = true;
        if (m_error.empty()) {
            m_errorCode = resultCode;
            m_error = reason;
        }
        text = m_error;
        code = m_errorCode;
        if (!m_described)
            describe = std::move(m_describe);
        m_describe = nullptr;
        setup = takeSetup();
        play = std::move(m_play);
        m_play = nullptr;
    }
    m_decided.notify_all();
    answer(std::move(describe), code, text);
    answer(std::move(setup), code, text);
    answer(std::move(play), code, text);
}

// --- CGstRtspSession: rtspsrc's side of the dialogue -------------------------------------------

void CGstRtspSession::onSdp(GstElement*, GstSDPMessage* sdp, gpointer self)
{
    auto* session = static_cast<CGstRtspSession*>(self);
    gchar* text = gst_sdp_message_as_text(sdp);
    // A null text becomes an empty description, as a std::string cannot be built from null.
    const std::string description = text ? text : "";
    g_free(text);
    ResponseHandler handler;
    {
        std::lock_guard<std::mutex> guard(session->m_lock);
        session->m_described = true;
        handler = std::move(session->m_describe);
        session->m_describe = nullptr;
    }
    session->answer(std::move(handler), 0, description);
}

gboolean CGstRtspSession::onSelectStream(GstElement*, guint index, GstCaps*, gpointer self)
{
    return static_cast<CGstRtspSession*>(self)->selectStream(index) ? TRUE : FALSE;
}

// Holds rtspsrc's thread until the controller has decided on this stream, and settles the SETUP
// before it. Say 0 was set up and rtspsrc now asks about 1: 0 is in m_asked, so its handler gets
// code 0. Had rtspsrc come to 1 without asking about 0, the handler would get -1.
bool CGstRtspSession::selectStream(unsigned index)
{
    std::unique_lock<std::mutex> guard(m_lock);
    // Reaching this stream means the SETUP before it went through.
    if (m_setup && m_setupIndex < index)
        answer(takeSetup(), m_asked.count(m_setupIndex) ? 0 : -1,
               m_asked.count(m_setupIndex) ? "" : "the stream cannot be received");
    // Recorded before the wait, so that sendSetup can see how far rtspsrc has come.
    m_asked.insert(index);
    m_decided.wait(guard, [&] { return m_closing || index < m_decidedBelow; });
    // Decided does not mean chosen: a stream passed over by a higher setup or by sendPlay is
    // missing from m_selected, and false makes rtspsrc skip it. Closing refuses as well, so that
    // the opening can end.
    return !m_closing && m_selected.count(index) > 0;
}

// TRUE lets the request go out, FALSE makes rtspsrc drop it. A message that does not parse as a
// request is let through.
gboolean CGstRtspSession::onBeforeSend(GstElement*, GstRTSPMessage* request, gpointer self)
{
    auto* session = static_cast<CGstRtspSession*>(self);
    GstRTSPMethod method = GST_RTSP_INVALID;
    if (gst_rtsp_message_parse_request(request, &method, nullptr, nullptr) != GST_RTSP_OK)
        return TRUE;
    // A live stream is never paused; rtspsrc would pause it on its way to stopping.
    if (method == GST_RTSP_PAUSE)
        return FALSE;
    if (method == GST_RTSP_TEARDOWN) {
        std::lock_guard<std::mutex> guard(session->m_lock);
        return session->m_teardownWanted ? TRUE : FALSE;
    }
    return TRUE;
}

void CGstRtspSession::onNewManager(GstElement*, GstElement* manager, gpointer self)
{
    auto* session = static_cast<CGstRtspSession*>(self);
    {
        std::lock_guard<std::mutex> guard(session->m_lock);
        if (session->m_manager)
            gst_object_unref(session->m_manager);
        session->m_manager = GST_ELEMENT(gst_object_ref(manager));
    }
    g_signal_connect(manager, "on-bye-ssrc", G_CALLBACK(&CGstRtspSession::onByeSsrc), self);
    g_signal_connect(manager, "pad-added", G_CALLBACK(&CGstRtspSession::onManagerPadAdded), self);
}

void CGstRtspSession::onManagerPadAdded(GstElement*, GstPad* pad, gpointer self)
{
    // Packets enter rtpbin here as they arrive: the place to time the gaps between them.
    unsigned index = 0;
    // recv_rtp_sink_1 gives index 1, while recv_rtcp_sink_1 does not match and is left alone, so
    // RTCP packets do not enter the gap figures.
    gchar* name = gst_pad_get_name(pad);
    const bool rtpSink = name && std::sscanf(name, "recv_rtp_sink_%u", &index) == 1;
    g_free(name);
    if (!rtpSink)
        return;
    auto* session = static_cast<CGstRtspSession*>(self);
    CGstRtspStream* reception;
    {
        std::lock_guard<std::mutex> guard(session->m_lock);
        reception = session->stream(index);
    }
    if (reception)
        gst_pad_add_probe(pad,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                       GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          &CGstRtspSession::onRtpArrival, reception, nullptr);
}

// Buffers handed on together are timed one by one at the moment of the probe, so a list of 5
// brings 4 gaps near zero and pulls the minimum down. The probe merely watches and lets the data
// pass.
GstPadProbeReturn CGstRtspSession::onRtpArrival(GstPad*, GstPadProbeInfo* info, gpointer stream)
{
    auto* reception = static_cast<CGstRtspStream*>(stream);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        const guint count = gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
        for (guint i = 0; i < count; ++i)
            reception->noteArrival();
    } else {
        reception->noteArrival();
    }
    return GST_PAD_PROBE_OK;
}

// The SSRC is not looked at: a BYE from any source in the RTP session runs the stream's handler.
void CGstRtspSession::onByeSsrc(GstElement*, guint index, guint, gpointer self)
{
    auto* session = static_cast<CGstRtspSession*>(self);
    CGstRtspStream* reception;
    {
        std::lock_guard<std::mutex> guard(session->m_lock);
        reception = session->stream(index);
    }
    if (reception)
        reception->bye();
}

void CGstRtspSession::onPadAdded(GstElement*, GstPad* pad, gpointer self)
{
    static_cast<CGstRtspSession*>(self)->linkStream(pad);
}

// A pad named recv_rtp_src_0_1234_96 gives index 0. A name of another form, or an index that was
// not initiated, leaves reception null and sends the pad to a fakesink. The lock covers the lookup
// alone, since the state changes further down may call back into this class.
void CGstRtspSession::linkStream(GstPad* pad)
{
    unsigned index = 0;
    gchar* name = gst_pad_get_name(pad);
    const bool named = name && std::sscanf(name, "recv_rtp_src_%u_", &index) == 1;
    g_free(name);
    CGstRtspStream* reception = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_closing)
            return;
        if (named)
            reception = stream(index);
    }

    // Every stream rtspsrc offers must flow somewhere; only the H.264 video is kept.
    GstElement* first;
    if (reception && reception->h264Video()) {
        GstElement* depayloader = gst_element_factory_make("rtph264depay", nullptr);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        // Neither element is in a bin yet, so whichever was made has to be dropped by hand. The
        // pad then stays unlinked.
        if (!depayloader || !sink) {
            platform::debugLog("strelka", "the H.264 depayloader is missing");
            if (depayloader)
                gst_object_unref(depayloader);
            if (sink)
                gst_object_unref(sink);
            return;
        }
        // Asks the depayloader for start codes and one NAL unit per buffer, which is the form
        // onNewSample passes to pushUnits.
        GstCaps* caps =
            gst_caps_from_string("video/x-h264,stream-format=byte-stream,alignment=nal");
        // With sync left on, the appsink would hold a buffer until its presentation time on the
        // pipeline's clock instead of passing it on as it comes.
        g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks = {};
        callbacks.eos = &CGstRtspSession::onEos;
        callbacks.new_sample = &CGstRtspSession::onNewSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, reception, nullptr);
        gst_bin_add_many(GST_BIN(m_pipeline), depayloader, sink, nullptr);
        gst_element_link(depayloader, sink);
        // Elements added to a running pipeline do not take over its state by themselves. The sink
        // goes first so that the depayloader has somewhere to push, and the incoming pad is linked
        // last, when both can accept data.
        gst_element_sync_state_with_parent(sink);
        gst_element_sync_state_with_parent(depayloader);
        first = depayloader;
    } else {
        first = gst_element_factory_make("fakesink", nullptr);
        if (!first)
            return;
        // async=FALSE keeps a sink added this late from holding up the pipeline's state change
        // while it waits for a first buffer.
        g_object_set(first, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add(GST_BIN(m_pipeline), first);
        gst_element_sync_state_with_parent(first);
    }
    GstPad* input = gst_element_get_static_pad(first, "sink");
    if (gst_pad_link(pad, input) != GST_PAD_LINK_OK)
        platform::debugLog("strelka", "stream %u cannot be linked", index);
    gst_object_unref(input);
}

GstFlowReturn CGstRtspSession::onNewSample(GstAppSink* sink, gpointer stream)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    // Null means that the sink is stopping or at its end, which is not reported as a flow error.
    if (!sample)
        return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // The depayloader stamps each unit with the time its RTP timestamp gives.
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        // GStreamer counts nanoseconds and GST_USECOND is 1000, so 2,500,000 becomes 2500
        // microseconds. The marker for an invalid time has to be tested first, or the division
        // would turn it into a huge but ordinary-looking time.
        const int64_t presentationTime = GST_CLOCK_TIME_IS_VALID(pts)
                                             ? static_cast<int64_t>(pts / GST_USECOND)
                                             : FramedSource::kNoPresentationTime;
        // The mapped memory is valid until the unmap below, so pushUnits has to be done with it
        // when it returns.
        static_cast<CGstRtspStream*>(stream)->pushUnits(map.data, map.size, presentationTime);
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void CGstRtspSession::onEos(GstAppSink*, gpointer stream)
{
    static_cast<CGstRtspStream*>(stream)->endOfStream();
}

GstBusSyncReply CGstRtspSession::onBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    auto* session = static_cast<CGstRtspSession*>(self);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
        session->handleError(message);
        break;
    case GST_MESSAGE_PROGRESS:
        session->handleProgress(message);
        break;
    default:
        break;
    }
    return GST_BUS_DROP;
}

// The reason is the last line of the debug text, or the error's own message when that line is
// empty or the text has no line break. The code given to the controller is the RTSP status where
// GStreamer supplies one, for example 404, and -1 otherwise.
void CGstRtspSession::handleError(GstMessage* message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    // The debug text ends with the specific reason ("Not Found (404)").
    std::string reason;
    if (debug) {
        const char* lastLine = std::strrchr(debug, '\n');
        reason = lastLine ? lastLine + 1 : "";
    }
    if (reason.empty() && error)
        reason = error->message;
    reason = rtspUrl::withoutPassword(reason, m_url);
    guint status = 0;
    const GstStructure* details = nullptr;
    gst_message_parse_error_details(message, &details);
    if (!details || !gst_structure_get_uint(details, "rtsp-status-code", &status))
        status = 0;
    platform::debugLog("strelka", "GStreamer: %s",
                       rtspUrl::withoutPassword(debug ? debug : "", m_url).c_str());
    if (error)
        g_error_free(error);
    g_free(debug);

    bool playing;
    {
        // Read in a scope of its own because failPending takes the same lock.
        std::lock_guard<std::mutex> guard(m_lock);
        playing = m_playing;
    }
    if (!playing) {
        failPending(status > 0 ? static_cast<int>(status) : -1, reason);
        return;
    }
    // A stream that fails while playing ends, as if its sender had stopped.
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& stream : m_streams)
        stream.second->endOfStream();
}

// Two progress codes matter: "open" spans the dialogue up to the last SETUP, and "request" covers
// single requests, where the message text is searched for PLAY to tell the method.
void CGstRtspSession::handleProgress(GstMessage* message)
{
    GstProgressType type;
    gchar* code = nullptr;
    gchar* text = nullptr;
    gst_message_parse_progress(message, &type, &code, &text);
    const std::string what = code ? code : "";
    const std::string said = rtspUrl::withoutPassword(text ? text : "", m_url);
    g_free(code);
    g_free(text);

    if (what == "open" && type == GST_PROGRESS_TYPE_COMPLETE) {
        // Every stream has been decided on; the last SETUP asked for went through unless
        // rtspsrc never came to its stream.
        std::unique_lock<std::mutex> guard(m_lock);
        m_opened = true;
        // The last stream has no successor whose selection would show that its SETUP is over, so
        // the end of the opening shows it. With 0 and 1 both set up, 0 is answered when rtspsrc
        // asks about 1, and 1 is answered here.
        if (m_setup) {
            const bool asked = m_asked.count(m_setupIndex) > 0;
            answer(takeSetup(), asked ? 0 : -1, asked ? "" : "the stream cannot be received");
        }
        return;
    }
    if (what == "open" &&
        (type == GST_PROGRESS_TYPE_ERROR || type == GST_PROGRESS_TYPE_CANCELED)) {
        failPending(-1, said);
        return;
    }
    if (what != "request" || said.find("PLAY") == std::string::npos)
        return;
    if (type == GST_PROGRESS_TYPE_COMPLETE) {
        ResponseHandler play;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_playing = true;
            play = std::move(m_play);
            m_play = nullptr;
        }
        answer(std::move(play), 0, "");
    } else if (type == GST_PROGRESS_TYPE_ERROR || type == GST_PROGRESS_TYPE_CANCELED) {
        failPending(-1, said);
    }
}

} // namespace

// A session whose open fails is destroyed here, so the caller gets either one ready for
// sendDescribe or null. The scheduler and the environment are kept by reference and have to
// outlive the session.
std::unique_ptr<CRtspSession> createGstRtspSession(const std::string& url,
                                                   const std::string& applicationName,
                                                   BasicTaskScheduler& scheduler,
                                                   CLive555UsageEnv& env)
{
    auto session = std::make_unique<CGstRtspSession>(scheduler, env);
    if (!session->open(url, applicationName))
        return nullptr;
    return session;
}
