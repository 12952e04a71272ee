/*
 * Each builder is one && chain: the first step that fails skips the rest and makes the result
 * false, and nothing already added is undone here. The capture graph is built first, because the
 * playback graph takes both its media type and its store from the recorder.
 */
#include "fenrow/dv/tests/dvTestGraphs.h"

#include "fenrow/dv/dvPlayFilter.h"
#include "fenrow/dv/dvRecFilter.h"
#include "framework/win/com_fg.h"
#include "framework/win/com_filter.h"
#include "platform/dshow/video.h"

namespace dvtest {

bool buildCapture(vwin::com_fg& graph, const char16_t* source, vvideo::dvRecFilter* recorder, uint32_t ring)
{
    vwin::com_filter camera;
    vwin::com_filter splitter;
    // The recorder is initialised after its pin is connected but before run, so the ring exists by
    // the time samples can flow.
    return graph.init(true) && graph.addSource(source, camera, u"dvSource") &&
           graph.add(CLSID_DVSplitter, splitter, u"dvSplitter") && graph.add(recorder, u"dvRecorder") &&
           graph.connect(camera, u"Output", splitter, u"Input", nullptr) &&
           graph.connect(splitter, u"DVVidOut0", recorder, u"Input", nullptr) && recorder->init(ring) &&
           graph.run(0.0);
}

bool buildPlayback(vwin::com_fg& graph, vvideo::dvPlayFilter* player, vvideo::dvRecFilter* recorder,
                   vwin::com_filter& renderer)
{
    vwin::com_filter decoder;
    vvideo::dvMediaType type;
    recorder->getMediaType(type);
    // The player gets the store and the type before its Output pin is connected.
    return graph.init(true) && graph.add(player, u"dvPlayer") && graph.add(CLSID_DVVideoCodec, decoder, u"dvDecode") &&
           graph.add(CLSID_VideoRenderer, renderer, u"dvWindow") && player->init(recorder->store(), type) &&
           graph.connect(player, u"Output", decoder, u"XForm In", nullptr) &&
           graph.connect(decoder, u"XForm Out", renderer, u"Input", nullptr) && graph.run(0.0);
}

void endGraphs(vwin::com_fg& capture, vwin::com_fg& playback, vvideo::dvPlayFilter* player,
               vvideo::dvRecFilter* recorder)
{
    // A builder can fail before its graph is initialised, so stop is guarded; the done calls below
    // are made either way.
    if (capture.initialized())
        capture.stop();
    if (playback.initialized())
        playback.stop();
    player->done();
    recorder->done();
    playback.done(false);
    capture.done(false);
    player->Release();
    recorder->Release();
}

} // namespace dvtest
