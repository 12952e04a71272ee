#pragma once

#include "framework/core/export.h"
#include "platform/dshow/graph.h"

namespace vwin {

class com_filter;

// One DirectShow filter graph with its control interfaces, and the operations a program builds
// and drives a graph with. Pin names follow com_filter::findPin: a name, or a number picking
// the first pin of the wanted direction at or after that position ("" the first).
//
// Every interface field holds one reference. The destructor releases nothing: the owner calls
// done(false) first. A copy shares the pointers without references of its own.
class V_EXPORT com_fg {
public:
    com_fg();
    virtual ~com_fg();

    // Creates the graph and queries its position, seeking, media-filter and event interfaces;
    // unless keepClock, gives it no clock and publishes it in the running object table.
    virtual bool init(bool keepClock);
    // Withdraws the publication and lets go of every interface: releasing them, or with forget
    // only emptying the fields (for interfaces that must not be touched any more).
    virtual void done(bool forget);
    bool initialized() const { return _gb != nullptr; }
    // Publishes the graph under "!FilterGraph %08x pid %08x" (its address's low 32 bits and
    // the process id).
    bool registerFG();
    bool unregisterFG();
    // The graph posts WM_USER + message, with this holder's address as lParam, to the window
    // whenever events are queued; take them with getEvent.
    bool registerNotify(HWND window, unsigned long message);
    // A null clock makes the graph run as fast as its filters deliver.
    virtual bool setSync(IReferenceClock* clock);

    // Building; each needs the graph, and is true only when the graph's call answers S_OK.
    virtual bool add(const char16_t* clsidText, com_filter& filter, const char16_t* name);
    virtual bool add(const GUID& clsid, com_filter& filter, const char16_t* name);
    virtual bool add(IBaseFilter* filter, const char16_t* name);
    // The filter of the legacy category whose friendly name equals `friendlyName` ignoring the
    // case of ASCII letters, added under that name.
    bool addFriendly(const char16_t* friendlyName, com_filter& filter);
    // A file source, or for "input..." a video capture device: "input2" the third device,
    // "input:usb" the first whose display name contains "usb" (":=?-_'#" may start the name).
    virtual bool addSource(const char16_t* source, com_filter& filter, const char16_t* name);
    // The number of video input devices.
    static unsigned int sourceCount();
    virtual bool remove(IBaseFilter* filter);
    // Only an output pin to an input pin; stops a running graph first.
    virtual bool connect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type);
    virtual bool connect(IBaseFilter* a, const char16_t* pinA, IBaseFilter* b, const char16_t* pinB,
                         const AM_MEDIA_TYPE* type);
    // Output pin pinA of a and input pin pinB of b, each disconnected by the graph where found.
    virtual bool disconnect(IBaseFilter* a, const char16_t* pinA, IBaseFilter* b, const char16_t* pinB);
    virtual bool renderPin(IBaseFilter* filter, const char16_t* pin);
    // The named pin to the first pin of `dst` that connects.
    virtual bool renderPin(IBaseFilter* src, const char16_t* pin, IBaseFilter* dst);
    virtual bool renderSource(com_filter& filter);
    virtual bool renderSource(const char16_t* source, com_filter& filter, const char16_t* name);
    virtual bool renderCaptureSource(com_filter& source, IBaseFilter* sink);
    // With a reference for the caller, or null.
    virtual IBaseFilter* findFilter(const char16_t* name);
    virtual IUnknown* findInterface(const GUID& iid);

    // Playing; results are true when the call succeeds.
    virtual bool run(double start);
    virtual bool stop();
    virtual bool reset();
    virtual bool pause();
    virtual bool seek(double seconds);
    // Seconds.
    virtual double len();
    virtual double pos();
    virtual bool running();
    virtual bool finished();
    virtual bool completed(int milliseconds);
    virtual long getEvent(int milliseconds);
    virtual long waitForCompletion(long milliseconds);

    IGraphBuilder* gb() const { return _gb; }
    IGraphBuilder* operator->() const { return _gb; }
    IMediaFilter* media() const { return _media; }
    IMediaControl* mc() const { return _mc; }
    IMediaSeeking* ms() const { return _ms; }
    IMediaPosition* mp() const { return _mp; }
    IMediaEventEx* event() const { return _event; }

protected:
    IGraphBuilder* _gb = nullptr;
    IMediaFilter* _media = nullptr;
    IMediaControl* _mc = nullptr; // never filled here
    IMediaSeeking* _ms = nullptr;
    IMediaPosition* _mp = nullptr;
    IMediaEventEx* _event = nullptr;
    unsigned long _registration = 0;
    IReferenceClock* _clock = nullptr; // left empty: init gives the graph no clock
    bool _running = false;
};

} // namespace vwin
