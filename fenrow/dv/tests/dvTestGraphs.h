#pragma once

// The library's two graphs as the front end builds them, for the tests and the benchmark: the
// camera through the DV splitter into the capture sink, and the playback source through the DV
// decoder into a video renderer.

#include <cstdint>

namespace vwin {
class com_fg;
class com_filter;
} // namespace vwin

namespace vvideo {
class dvPlayFilter;
class dvRecFilter;
} // namespace vvideo

namespace dvtest {

// The camera of `source` ("input:synthetic:pal"), the splitter and `recorder` (borrowed; the
// graph holds it too), whose store gets a ring of `ring` frames; running.
bool buildCapture(vwin::com_fg& graph, const char16_t* source, vvideo::dvRecFilter* recorder, uint32_t ring);
// `player` (borrowed) live on the recorder's store, the decoder and the plain renderer, which
// `renderer` receives; running.
bool buildPlayback(vwin::com_fg& graph, vvideo::dvPlayFilter* player, vvideo::dvRecFilter* recorder,
                   vwin::com_filter& renderer);
// The teardown: both graphs stopped, so no streaming thread calls into a filter being ended;
// the filters ended; the graphs let go; then the caller's references on the two filters.
void endGraphs(vwin::com_fg& capture, vwin::com_fg& playback, vvideo::dvPlayFilter* player,
               vvideo::dvRecFilter* recorder);

} // namespace dvtest
