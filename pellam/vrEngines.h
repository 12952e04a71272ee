#pragma once

#include "pellam/VideoReplayBase.h"

#include <memory>

namespace vnet {
class netPort;
}
namespace vwin {
class vWidget;
}

// How the replay host builds its engines: the host's own way (pellamEngines), or a test's.
// `video` and `port` are borrowed: the host's video window and link, which outlive the engine.
class vrEngines {
public:
    virtual ~vrEngines() = default;

    // The DV engine over the video window; null when none can be built.
    virtual std::unique_ptr<VideoReplayBase> dvEngine(vwin::vWidget& video) = 0;
    // The plug-in engine on the plug-in file `file`, replying on `port`.
    virtual std::unique_ptr<VideoReplayBase> pluginEngine(const char16_t* file, vwin::vWidget& video,
                                                          vnet::netPort& port) = 0;
};
