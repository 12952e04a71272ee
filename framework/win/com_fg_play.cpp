// Running, pausing, stopping, seeking and the events of a filter graph.

#include "framework/win/com_fg.h"

namespace vwin {

namespace {

// DirectShow's reference time counts 100-ns units, so a start or seek of 2.5 seconds becomes
// 25000000.
constexpr double kUnitsPerSecond = 10000000.0;

} // namespace

// A start of 0 or below passes the position in seconds as it stands, as 100-ns units: kept on
// purpose, the graph takes such a start as one in the past.
bool com_fg::run(double start)
{
    if (_media) {
        const REFERENCE_TIME t =
            start > 0 ? static_cast<REFERENCE_TIME>(start * kUnitsPerSecond) : static_cast<REFERENCE_TIME>(pos());
        const HRESULT hr = _media->Run(t);
        // Set even when Run fails, so a later stop() still sends Stop to the media filter.
        _running = true;
        if (SUCCEEDED(hr))
            return true;
    }
    return _mc && SUCCEEDED(_mc->Run());
}

bool com_fg::stop()
{
    if (_media && _running) {
        const HRESULT hr = _media->Stop();
        // Cleared whatever Stop answered: a second stop() no longer reaches the media filter.
        _running = false;
        return SUCCEEDED(hr);
    }
    if (_mc) {
        // StopWhenReady lets the pause finish before it stops, so data already on its way, such as
        // the frame after a seek, reaches the renderer.
        _mc->Pause();
        return SUCCEEDED(_mc->StopWhenReady());
    }
    return false;
}

bool com_fg::pause()
{
    if (_media && SUCCEEDED(_media->Pause()))
        return true;
    return _mc && SUCCEEDED(_mc->Pause());
}

bool com_fg::reset()
{
    return seek(0.0);
}

bool com_fg::seek(double seconds)
{
    if (!_ms)
        return false;
    LONGLONG current = static_cast<LONGLONG>(seconds * kUnitsPerSecond);
    // AM_SEEKING_NoPositioning leaves the stop position as it is; only the current position moves.
    return SUCCEEDED(
        _ms->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
}

double com_fg::pos()
{
    // With the seeking interface present a failed query answers 0.0; the position interface is
    // asked only when there is no seeking interface.
    if (_ms) {
        LONGLONG position = 0;
        return SUCCEEDED(_ms->GetCurrentPosition(&position)) ? static_cast<double>(position) / kUnitsPerSecond : 0.0;
    }
    REFTIME position = 0;
    if (_mp && SUCCEEDED(_mp->get_CurrentPosition(&position)))
        return position;
    return 0.0;
}

double com_fg::len()
{
    double seconds = 0.0;
    LONGLONG duration = 0;
    if (_ms && SUCCEEDED(_ms->GetDuration(&duration)))
        seconds = static_cast<double>(duration) / kUnitsPerSecond;
    // Unlike pos(), this tries the second interface also when seeking is present but fails or
    // reports a duration of 0.
    REFTIME fallback = 0;
    if (seconds == 0.0 && _mp && SUCCEEDED(_mp->get_Duration(&fallback)))
        seconds = fallback;
    return seconds;
}

bool com_fg::running()
{
    // Waits at most 40 ms for a state change still under way.
    OAFilterState state = State_Stopped;
    return _mc && SUCCEEDED(_mc->GetState(40, &state)) && state == State_Running;
}

// Compared as unsigned numbers: a position before the start counts as far beyond the stop.
bool com_fg::finished()
{
    if (!_ms)
        return false;
    LONGLONG current = 0;
    LONGLONG stopAt = 0;
    // A failed query sets both to 0, and 0 >= 0 reports the graph as finished.
    if (FAILED(_ms->GetPositions(&current, &stopAt)))
        current = stopAt = 0;
    return static_cast<uint64_t>(current) >= static_cast<uint64_t>(stopAt);
}

bool com_fg::completed(int milliseconds)
{
    if (!_event)
        return true;
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    if (FAILED(_event->GetEvent(&code, &param1, &param2, milliseconds)))
        return true;
    // Event parameters can own memory, which must be given back for each event taken; only the
    // code outlives this call.
    _event->FreeEventParams(code, param1, param2);
    return code == EC_COMPLETE;
}

long com_fg::getEvent(int milliseconds)
{
    if (!_event)
        return E_ABORT;
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    if (FAILED(_event->GetEvent(&code, &param1, &param2, milliseconds)))
        return E_ABORT;
    _event->FreeEventParams(code, param1, param2);
    return code;
}

long com_fg::waitForCompletion(long milliseconds)
{
    LONG code = 0;
    // A wait that times out is a failure too, so it also comes back as EC_ERRORABORT.
    if (!_event || FAILED(_event->WaitForCompletion(static_cast<LONG>(milliseconds), &code)))
        return EC_ERRORABORT;
    return code;
}

} // namespace vwin
