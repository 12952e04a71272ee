#pragma once

#include "pellam/vrEngines.h"

// The replay host's engines: the DV engine over the DV library and the plug-in engine on a plug-in
// file, both from the program's folder.
class pellamEngines : public vrEngines {
public:
    std::unique_ptr<VideoReplayBase> dvEngine(vwin::vWidget& video) override;
    std::unique_ptr<VideoReplayBase> pluginEngine(const char16_t* file, vwin::vWidget& video,
                                                  vnet::netPort& port) override;
};
