// The DV cameras on the IEEE 1394 bus: found through their configuration ROM (AV/C units on
// every port), connected by their plug, and received frame by frame with libiec61883's DV frame
// receiver on a thread of the filter.

#include "platform/dshow/internal/dvDevices.h"

#include "platform/dshow/devices.h"
#include "platform/dshow/internal/deviceProviders.h"
#include "platform/dshow/internal/dvCaptureFilter.h"
#include "platform/dshow/testIeee1394.h"
#include "platform/sys/osText.h"

#include <libavc1394/avc1394.h>
#include <libavc1394/rom1394.h>
#include <libiec61883/iec61883.h>
#include <libraw1394/raw1394.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <thread>
#include <vector>

#include <poll.h>

namespace platform::dshow::dv {

namespace {

// Node numbers on the bus are addressed with the local bus's id.
constexpr nodeid_t kLocalBus = 0xFFC0;
// The AV/C signal modes of the 50-field systems have bit 7 set.
constexpr quadlet_t kSignalMode50 = 0x80;
// This bounds how long stopReception waits in join: the loop looks at stopping_ again after at
// most this long without bus traffic.
constexpr int kPollMilliseconds = 100;

struct BusCamera {
    int port = 0;
    int node = 0;
    uint64_t guid = 0;
    std::u16string friendlyName;
};

// Joins the non-empty text leaves with single spaces, then falls back to the directory's label,
// and last to the two ids. With vendor 0x80 and model 1 the last form reads "DV camera
// 000080/000001", so a camera without texts is still listed under a name.
std::u16string nameOf(const rom1394_directory& dir)
{
    std::string name;
    for (int i = 0; i < dir.nr_textual_leafs; ++i) {
        if (!dir.textual_leafs || !dir.textual_leafs[i] || !*dir.textual_leafs[i])
            continue;
        if (!name.empty())
            name += ' ';
        name += dir.textual_leafs[i];
    }
    if (name.empty() && dir.label)
        name = dir.label;
    if (name.empty()) {
        char text[48];
        // The masks keep each id at six hex digits, so the text always fits its buffer.
        std::snprintf(text, sizeof text, "DV camera %06X/%06X", dir.vendor_id & 0xFFFFFFu, dir.model_id & 0xFFFFFFu);
        name = text;
    }
    return platform::fromOsText(name);
}

// The AV/C units of every port. Without /dev/fw* there is no port and nothing is listed.
std::vector<BusCamera> scanBus()
{
    std::vector<BusCamera> out;
    raw1394handle_t probe = raw1394_new_handle();
    if (!probe)
        return out;
    // With no array to fill, the call only returns the number of ports; a negative result simply
    // skips the loop.
    const int ports = raw1394_get_port_info(probe, nullptr, 0);
    raw1394_destroy_handle(probe);
    for (int port = 0; port < ports; ++port) {
        raw1394handle_t h = raw1394_new_handle_on_port(port);
        if (!h)
            continue;
        const int nodes = raw1394_get_nodecount(h);
        for (int node = 0; node < nodes; ++node) {
            rom1394_directory dir{};
            if (rom1394_get_directory(h, static_cast<nodeid_t>(node), &dir) < 0)
                continue;
            // The name is built while the directory is still held, since its texts are released
            // with it just below. Nodes that are not AV/C units are left out.
            if (rom1394_get_node_type(&dir) == ROM1394_NODE_TYPE_AVC)
                out.push_back(BusCamera{port, node, rom1394_get_guid(h, static_cast<nodeid_t>(node)), nameOf(dir)});
            rom1394_free_directory(&dir);
        }
        raw1394_destroy_handle(h);
    }
    return out;
}

// Zero-padded to 16 digits, so that a GUID has one spelling and the display name made from it
// stays the same from scan to scan.
std::u16string guidText(uint64_t guid)
{
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIx64, guid);
    return platform::fromOsText(text);
}

// The system the camera sends, asked through AV/C; PAL when it does not answer.
System signalSystem(raw1394handle_t h, int node)
{
    const quadlet_t answer =
        avc1394_transaction(h, static_cast<nodeid_t>(node),
                            AVC1394_CTYPE_STATUS | AVC1394_SUBUNIT_TYPE_VCR | AVC1394_SUBUNIT_ID_0 |
                                AVC1394_VCR_COMMAND_OUTPUT_SIGNAL_MODE | 0xFF,
                            2);
    if (AVC1394_MASK_RESPONSE(answer) != AVC1394_RESPONSE_IMPLEMENTED)
        return System::Pal;
    // The mode is read only from an answer marked as implemented; with any other response the
    // operand would mean nothing.
    return (AVC1394_MASK_OPERAND0(answer) & kSignalMode50) ? System::Pal : System::Ntsc;
}

// Reception runs on thread_, which drives the raw1394 handle and so calls receiveFrame. A non-null
// handle_ marks reception as set up: startReception stores it only after every step has succeeded,
// and stopReception undoes the steps in reverse and clears it. While the thread runs, the handle
// and the receiver belong to it.
class Ieee1394Camera final : public DvCaptureFilter {
public:
    // A camera with the GUID, or (guid 0) a detached one whose frames come only from tests.
    static Ieee1394Camera* create(uint64_t guid, System system) { return new Ieee1394Camera(guid, system); }

    // libiec61883's frame receiver: one frame, complete or with packets missing.
    static int receiveFrame(unsigned char* data, int length, int complete, void* callbackData)
    {
        auto* camera = static_cast<Ieee1394Camera*>(callbackData);
        if (!complete) {
            ++camera->incomplete_;
            return 0;
        }
        // A negative length would turn into a huge size_t in the cast below.
        if (length < 0)
            length = 0;
        camera->push(data, static_cast<size_t>(length));
        return 0;
    }

    unsigned long incomplete() const { return incomplete_; }

protected:
    void onPause(FILTER_STATE from) override
    {
        DvCaptureFilter::onPause(from);
        // Only the step out of Stopped starts reception. A pause from Running finds the thread
        // already at work, and a second start would overwrite its handle and assign to a joinable
        // thread, which ends the process. A detached camera, with guid 0, never touches the bus.
        if (from == State_Stopped && guid_ != 0)
            startReception();
    }

    void onStop() override
    {
        // The thread is joined before the base class stops, so no frame is pushed from the bus
        // into a filter that is shutting down.
        stopReception();
        DvCaptureFilter::onStop();
    }

private:
    Ieee1394Camera(uint64_t guid, System system)
        : DvCaptureFilter(system, Pace::Pushed, nullptr, 0), guid_(guid)
    {
    }

    // Reception must end while the object is whole: the callback holds a plain pointer to it, and
    // destroying a joinable std::thread terminates the process.
    ~Ieee1394Camera() override { stopReception(); }

    // Connects the camera's output plug to this machine and starts the frame receiver. A camera
    // that is gone leaves the filter running without frames.
    void startReception()
    {
        // The bus is scanned anew at each start because port and node numbers can change when
        // devices come and go, while the GUID stays with the camera.
        for (const BusCamera& c : scanBus()) {
            if (c.guid != guid_)
                continue;
            raw1394handle_t h = raw1394_new_handle_on_port(c.port);
            if (!h)
                return;
            const nodeid_t node = static_cast<nodeid_t>(kLocalBus | c.node);
            // The value -1 lets the library choose the plugs. The plugs and bandwidth it writes
            // back are kept, since the disconnect must name the same connection.
            int oplug = -1;
            int iplug = -1;
            int bandwidth = 1;
            const int channel = iec61883_cmp_connect(h, node, &oplug, raw1394_get_local_id(h), &iplug, &bandwidth);
            iec61883_dv_fb_t frames = channel >= 0 ? iec61883_dv_fb_init(h, &Ieee1394Camera::receiveFrame, this)
                                                   : nullptr;
            if (!frames || iec61883_dv_fb_start(frames, channel) != 0) {
                // Undoes just what was reached, receiver first, then the plug connection, then the
                // handle both of them use. The members stay unset, so a later stopReception has
                // nothing to do.
                if (frames)
                    iec61883_dv_fb_close(frames);
                if (channel >= 0)
                    iec61883_cmp_disconnect(h, node, oplug, raw1394_get_local_id(h), iplug,
                                            static_cast<unsigned>(channel), static_cast<unsigned>(bandwidth));
                raw1394_destroy_handle(h);
                return;
            }
            handle_ = h;
            frames_ = frames;
            node_ = node;
            oplug_ = oplug;
            iplug_ = iplug;
            channel_ = channel;
            bandwidth_ = bandwidth;
            // The previous stop left this flag true, and a new thread would leave its loop at
            // once. It is reset, and the handle stored, before the thread starts, because the loop
            // reads both.
            stopping_ = false;
            thread_ = std::thread([this] { receiveLoop(); });
            return;
        }
    }

    void receiveLoop()
    {
        const int fd = raw1394_get_fd(handle_);
        while (!stopping_) {
            pollfd p{fd, POLLIN | POLLPRI, 0};
            const int ready = ::poll(&p, 1, kPollMilliseconds);
            // A signal that interrupts the wait is no error; the loop goes round again and checks
            // stopping_.
            if (ready < 0 && errno != EINTR)
                break;
            // An unplugged camera ends the loop: the filter stops delivering.
            if (ready > 0 && raw1394_loop_iterate(handle_) < 0)
                break;
        }
    }

    void stopReception()
    {
        // Makes the call repeatable: onStop and the destructor may both come here, and the second
        // finds no handle.
        if (!handle_)
            return;
        stopping_ = true;
        // A loop that ended by itself after a bus error still leaves a joinable thread, so the
        // join is needed in that case too. Only after it may the receiver and handle be closed, as
        // the loop may be using them until then.
        if (thread_.joinable())
            thread_.join();
        iec61883_dv_fb_close(frames_);
        iec61883_cmp_disconnect(handle_, node_, oplug_, raw1394_get_local_id(handle_), iplug_,
                                static_cast<unsigned>(channel_), static_cast<unsigned>(bandwidth_));
        raw1394_destroy_handle(handle_);
        handle_ = nullptr;
        frames_ = nullptr;
    }

    const uint64_t guid_;
    std::atomic<unsigned long> incomplete_{0};
    raw1394handle_t handle_ = nullptr;
    iec61883_dv_fb_t frames_ = nullptr;
    nodeid_t node_ = 0;
    int oplug_ = -1;
    int iplug_ = -1;
    int channel_ = -1;
    int bandwidth_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

class AttachedCameras final : public DeviceProvider {
public:
    void listDevices(REFCLSID category, std::vector<DeviceEntry>& out) override
    {
        if (category != CLSID_VideoInputDeviceCategory)
            return;
        for (const BusCamera& c : scanBus()) {
            DeviceEntry entry;
            entry.displayName = deviceDisplayName(u"1394", guidText(c.guid));
            entry.friendlyName = c.friendlyName;
            // The entry keeps only the GUID and looks the camera up again when the filter is made,
            // which may be long after the listing. A handle that cannot be opened still gives a
            // filter, set to PAL.
            entry.create = [guid = c.guid](IBaseFilter** filter) {
                *filter = nullptr;
                for (const BusCamera& found : scanBus()) {
                    if (found.guid != guid)
                        continue;
                    raw1394handle_t h = raw1394_new_handle_on_port(found.port);
                    const System system = h ? signalSystem(h, found.node) : System::Pal;
                    if (h)
                        raw1394_destroy_handle(h);
                    *filter = Ieee1394Camera::create(guid, system);
                    return S_OK;
                }
                return E_FAIL; // unplugged since it was listed
            };
            out.push_back(std::move(entry));
        }
    }
};

} // namespace

void addIeee1394Cameras()
{
    // Never destroyed: devices may still be listed while the process ends.
    static auto* cameras = new AttachedCameras;
    addDeviceProvider(kRankAttachedCameras, cameras);
}

} // namespace platform::dshow::dv

namespace platform {

using platform::dshow::dv::Ieee1394Camera;
using platform::dshow::dv::System;

IBaseFilter* createDetachedIeee1394Camera(bool pal)
{
    return Ieee1394Camera::create(0, pal ? System::Pal : System::Ntsc);
}

// Feeds a frame through the same callback the bus uses. A null pointer or a filter of another
// class gives -1; otherwise the result is the callback's 0.
int receiveIeee1394Frame(IBaseFilter* camera, unsigned char* data, int length, bool complete)
{
    auto* c = dynamic_cast<Ieee1394Camera*>(camera);
    return c ? Ieee1394Camera::receiveFrame(data, length, complete ? 1 : 0, c) : -1;
}

// For a filter of another class, or null, the counts are returned as they were constructed.
Ieee1394Counts ieee1394Counts(IBaseFilter* camera)
{
    Ieee1394Counts counts;
    if (auto* c = dynamic_cast<Ieee1394Camera*>(camera)) {
        counts.incomplete = c->incomplete();
        counts.refused = c->refused();
    }
    return counts;
}

} // namespace platform
